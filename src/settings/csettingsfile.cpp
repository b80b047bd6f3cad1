#include "csettingsfile.h"

#include "ccommand.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const QString kNameStart = QStringLiteral("[<");
const QString kNameEnd = QStringLiteral(">]");

bool isSkipped(const QString& line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QStringLiteral("//"));
}

bool isNameLine(const QString& line)
{
    return line.startsWith(kNameStart) && line.endsWith(kNameEnd);
}

// Logs the reader's fault where it is found and hands it to the caller.
bool refuse(const QString& text, QString& fault)
{
    KRT_LOG_INFO(text);
    fault = text;
    return false;
}

} // namespace

QString CSettingsFile::entry(const QString& key, const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    QString single = value;
    if (single.contains(lineBreak)) {
        single.replace(lineBreak, QStringLiteral(" "));
        KRT_LOG_WARN(QStringLiteral("The value of %1 holds a line break; written with a blank in its place").arg(key));
    }
    return kNameStart + key + kNameEnd + QLatin1Char('\n') + single + QLatin1Char('\n');
}

bool CSettingsFile::read(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                         QList<QSharedPointer<CHIntent>>& out, QString& fault)
{
    return readLines(lines, nameCheck, valueCheck, out, fault, nullptr);
}

bool CSettingsFile::readLines(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                              QList<QSharedPointer<CHIntent>>& out, QString& fault, QList<Skipped>* skipped)
{
    out.clear();
    QSharedPointer<CHIntent> pending;
    QString pendingName;
    int pendingId = -1;
    QStringList named;
    // Entry by entry, the value line of a name left out goes with it.
    bool dropValue = false;
    QString lastName;
    // Strictly the fault ends the reading; else the entry is left out.
    const auto leaveOut = [&](const QString& text, const QString& name) {
        if (!skipped)
            return refuse(text, fault);
        skipped->append({name, text});
        pending.reset();
        return true;
    };
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (isSkipped(line))
            continue;
        if (isNameLine(line)) {
            const QString name = CGlobal::extractStringWithinSubstrings(line, kNameStart, kNameEnd).trimmed().toUpper();
            lastName = name;
            dropValue = true;
            if (name.isEmpty()) {
                if (!leaveOut(QStringLiteral("Parameter name is an empty string; config file incorrect"), name))
                    return false;
                continue;
            }
            int id = -1;
            if (!nameCheck(name, id)) {
                if (!leaveOut(QStringLiteral("Parameter name %1 is invalid").arg(name), name))
                    return false;
                continue;
            }
            pending.reset(new CHIntent());
            pending->amm(PARAMETER_NAME_TAG, name);
            pending->amm(PARAMETER_INDEX_TAG, id);
            pendingName = name;
            pendingId = id;
            dropValue = false;
            continue;
        }
        if (!pending) {
            if (skipped && dropValue) {
                dropValue = false;
                continue;
            }
            if (!leaveOut(QStringLiteral("Parameter followed by multiple values"), lastName))
                return false;
            continue;
        }
        // Two values of one setting contradict each other.
        if (named.contains(pendingName)) {
            if (!leaveOut(QStringLiteral("Parameter %1 is named twice; config file incorrect").arg(pendingName),
                          pendingName))
                return false;
            continue;
        }
        named.append(pendingName);
        // A written file could not carry the value back (a carriage return
        // would be a blank); no setting takes one.
        if (CCommand::holdsControlCharacter(line)) {
            if (!leaveOut(QStringLiteral("Parameter value for parameter %1 holds a control character").arg(pendingName),
                          pendingName))
                return false;
            continue;
        }
        QString value = line;
        if (!valueCheck(pendingId, value)) {
            // A refused baseline URI may still carry its user name and password.
            QString shown = line;
            CGlobal::maskUsernameAndPassword(shown);
            if (!leaveOut(QStringLiteral("Parameter value %1 for parameter %2 is invalid").arg(shown, pendingName),
                          pendingName))
                return false;
            continue;
        }
        pending->amm(PARAMETER_VALUE_TAG, value);
        out.append(pending);
        pending.reset();
    }
    return true;
}

bool CSettingsFile::fileLines(const QString& path, QStringList& lines, QString& fault)
{
    // The administrator names the file: a link is followed, but a FIFO or
    // device never holds the run.
    QFile file;
    if (!CGlobal::openRegularFile(path, file, CGlobal::FOLLOW_LINK))
        return refuse(QStringLiteral("File read operation failed"), fault);
    // A settings file holds some thirty entries: a larger one is not read
    // at all, whatever its size claims while it is read.
    const QByteArray bytes = file.read(SETTINGS_FILE_MAX_BYTES + 1);
    if (bytes.size() > SETTINGS_FILE_MAX_BYTES)
        return refuse(
            QStringLiteral("The settings file %1 is larger than %2 bytes").arg(path).arg(SETTINGS_FILE_MAX_BYTES),
            fault);
    QTextStream stream(bytes);
    stream.setCodec("UTF-8");
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return true;
}

bool CSettingsFile::readFile(const QString& path, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                             QList<QSharedPointer<CHIntent>>& out, QString& fault)
{
    QStringList lines;
    return fileLines(path, lines, fault) && read(lines, nameCheck, valueCheck, out, fault);
}

void CSettingsFile::readEach(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                             QList<QSharedPointer<CHIntent>>& out, QList<Skipped>& skipped)
{
    QString unused;
    readLines(lines, nameCheck, valueCheck, out, unused, &skipped);
}

bool CSettingsFile::readEachEntry(const QString& path, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                                  QList<QSharedPointer<CHIntent>>& out, QList<Skipped>& skipped, QString& fault)
{
    QStringList lines;
    if (!fileLines(path, lines, fault))
        return false;
    readEach(lines, nameCheck, valueCheck, out, skipped);
    return true;
}
