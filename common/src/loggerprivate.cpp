#include "loggerprivate.h"

#include "auditlog.h"
#include "logger.h"

#include <QFile>

#include <cstdio>

namespace {

// Record times read "MMM-dd-yyyy hh:mm:ss:zzz ap" in the C locale's words.
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const QString FIELD_SEPARATOR = QStringLiteral(" :: ");
const QString VERSION_LABEL = QStringLiteral("KRT Version");
const QString KRT_VERSION_TEXT = QStringLiteral("2.3.6.0.\"17\".2532.x64");
// Buffers by the category they are sent under, in the order a flush sends them.
const int FLUSH_ORDER[] = {CLogger::CATEGORY_INSTALLATION, CLogger::CATEGORY_SERVICE, CLogger::CATEGORY_INSTALLER};

QString emptyCell(int width)
{
    return QStringLiteral("| ") + QString(width - 4, QLatin1Char(' ')) + QStringLiteral(" |");
}

} // namespace

CLoggerPrivate::CLoggerPrivate()
{
    buildVersionHeader(m_columnWidth[0] + m_columnWidth[1]);
}

CLoggerPrivate::CLoggerPrivate(CLoggerPrivate& other) : QObject(nullptr)
{
    m_columnWidth[0] = other.m_columnWidth[0];
    m_columnWidth[1] = other.m_columnWidth[1];
    m_format = other.m_format;
    buildVersionHeader(other.m_columnWidth[0] + other.m_columnWidth[1]);
}

CLoggerPrivate& CLoggerPrivate::operator=(CLoggerPrivate& other)
{
    m_columnWidth[0] = other.m_columnWidth[0];
    m_columnWidth[1] = other.m_columnWidth[1];
    m_format = other.m_format;
    return *this;
}

// The audit log goes with its worker, so that a logger made anew (the service
// does so on every run) does not leave a health-log registration behind.
CLoggerPrivate::~CLoggerPrivate()
{
    closeFiles();
    CAuditLog* auditLog = mp_auditLog;
    mp_auditLog = nullptr;
    delete auditLog;
}

void CLoggerPrivate::setColumnWidths(int first, int second)
{
    m_columnWidth[0] = first;
    m_columnWidth[1] = second;
}

void CLoggerPrivate::setRecordFormat(int format)
{
    m_format = format;
}

void CLoggerPrivate::buildVersionHeader(int widthSum)
{
    m_versionHeader =
        QStringLiteral("%1: %2").arg(VERSION_LABEL, KRT_VERSION_TEXT).leftJustified(widthSum - 1, QLatin1Char(' '))
        + QStringLiteral("\n\n");
}

// Put together by hand: QDateTime::toString would set up the system locale
// and the calendar's name tables, which the service would then carry resident.
QString CLoggerPrivate::formatTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDate date = time.date();
    const QTime clock = time.time();
    const int hour = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
    char text[40];
    std::snprintf(text, sizeof text, "%s-%02d-%04d %02d:%02d:%02d:%03d %s", MONTH_NAMES[date.month() - 1], date.day(),
                  date.year(), hour, clock.minute(), clock.second(), clock.msec(), clock.hour() < 12 ? "am" : "pm");
    return QString::fromLatin1(text);
}

QString CLoggerPrivate::bannerLine(const QString& text) const
{
    const int width = m_columnWidth[0] + m_columnWidth[1];
    return (QStringLiteral("*          ") + text).leftJustified(width - 1, QLatin1Char(' ')) + QStringLiteral("*\n");
}

QString CLoggerPrivate::banner(const QString& title, const QDateTime& time) const
{
    const QString stars = QString(m_columnWidth[0] + m_columnWidth[1], QLatin1Char('*')) + QLatin1Char('\n');
    return stars + bannerLine(title) + bannerLine(formatTime(time))
           + bannerLine(QStringLiteral("KRT Version: ") + KRT_VERSION_TEXT) + stars;
}

void CLoggerPrivate::slot_addFile(QString key, QString title, QFile* file)
{
    if (m_files.contains(key)) {
        delete file;
        return;
    }
    if (key.isEmpty() || !file)
        return;
    writeAndFlush(file, banner(title, QDateTime::currentDateTime()));
    m_files.insert(key, file);
}

void CLoggerPrivate::slot_removeFile(QString key)
{
    QFile* file = m_files.take(key);
    if (!file)
        return;
    file->close();
    delete file;
}

void CLoggerPrivate::closeFiles()
{
    for (QFile* file : qAsConst(m_files)) {
        file->close();
        delete file;
    }
    m_files.clear();
}

void CLoggerPrivate::slot_close()
{
    closeFiles();
    deleteLater();
}

void CLoggerPrivate::slot_logMessage(QString key, QString levelText, QDateTime time, QString location,
                                     QString additionalText, QString message, int category)
{
    QFile* file = m_files.value(key);
    if (!file)
        return;
    switch (m_format) {
    case 1:
        writeLogType1(file, levelText, time, location, additionalText, message, category);
        break;
    case 2:
        writeLogType2(file, levelText, time, location, additionalText, message, category);
        break;
    default:
        writeLogType3(file, levelText, time, location, additionalText, message, category);
        break;
    }
    if (category > 0)
        checkWriteToDavoravi(category);
}

void CLoggerPrivate::writeAndFlush(QFile* file, const QString& text)
{
    file->write(text.toUtf8());
    file->flush();
}

void CLoggerPrivate::writeLogType3(QFile* file, QString levelText, QDateTime time, QString location,
                                   QString additionalText, QString message, int category)
{
    QString record = levelText + FIELD_SEPARATOR + formatTime(time);
    if (!location.isEmpty())
        record += QStringLiteral(" :: [") + location + QLatin1Char(']');
    if (!additionalText.isEmpty())
        record += FIELD_SEPARATOR + additionalText;
    record += FIELD_SEPARATOR;
    for (const QString& piece : columnize(message, 100, false))
        record += piece + QLatin1Char('\n');
    record += QLatin1Char('\n');

    // One write per record: concurrent runs may append to the same file.
    writeAndFlush(file, record);
    if (category > 0)
        writetoBuffer(record, category);
}

void CLoggerPrivate::writeLogType2(QFile* file, QString levelText, QDateTime time, QString location,
                                   QString additionalText, QString message, int category)
{
    QStringList parts;
    parts << levelText + QLatin1Char(' ') + formatTime(time) + QLatin1Char(' ') + location + QStringLiteral("  ")
                 + additionalText + QLatin1Char('\n');
    parts << QStringLiteral("-- Message --\n");
    for (const QString& piece : columnize(message, 100, false))
        parts << piece + QLatin1Char('\n');
    parts << QStringLiteral("\n");

    for (const QString& part : qAsConst(parts))
        file->write(part.toUtf8());
    file->flush();
    if (category > 0)
        writetoBuffer(parts.join(QString()), category);
}

void CLoggerPrivate::writeLogType1(QFile* file, QString levelText, QDateTime time, QString location,
                                   QString additionalText, QString message, int category)
{
    const int first = m_columnWidth[0];
    const int second = m_columnWidth[1];
    QStringList left = columnize(levelText, first, true);
    left << columnize(formatTime(time), first, true);
    left << columnize(location, first, true);
    left << columnize(additionalText, first, true);
    const QStringList right = columnize(message, second, true);

    QString record;
    const int rows = qMax(left.size(), right.size());
    for (int row = 0; row < rows; ++row) {
        const QString line = (row < left.size() ? left.at(row) : emptyCell(first))
                             + (row < right.size() ? right.at(row) : emptyCell(second)) + QLatin1Char('\n');
        file->write(line.toUtf8());
        record += line;
    }
    const QString rule = QString(first + second, QLatin1Char('=')) + QLatin1Char('\n');
    file->write(rule.toUtf8());
    record += rule;
    file->flush();
    if (category > 0)
        writetoBuffer(record, category);
}

QStringList CLoggerPrivate::columnize(QString text, int width, bool boxed)
{
    // A width too small for any text still moves on, one character a piece.
    const int take = qMax(1, boxed ? width - 4 : width);
    QStringList pieces;
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        int pos = 0;
        do {
            const QString piece = part.mid(pos, take).trimmed();
            pos += take;
            if (boxed)
                pieces << QStringLiteral("| ") + piece.leftJustified(take, QLatin1Char(' ')) + QStringLiteral(" |");
            else
                pieces << piece;
        } while (pos < part.size());
    }
    return pieces;
}

CHealthLogBuffer* CLoggerPrivate::bufferFor(int category)
{
    switch (category) {
    case CLogger::CATEGORY_INSTALLATION:
        return &m_installBuffer;
    case CLogger::CATEGORY_ONDEMAND:
    case CLogger::CATEGORY_SERVICE:
        return &m_serviceBuffer;
    case CLogger::CATEGORY_INSTALLER:
        return &m_installerBuffer;
    default:
        return nullptr;
    }
}

const CHealthLogBuffer& CLoggerPrivate::buffer(int category) const
{
    static const CHealthLogBuffer s_none;
    const CHealthLogBuffer* found = const_cast<CLoggerPrivate*>(this)->bufferFor(category);
    return found ? *found : s_none;
}

void CLoggerPrivate::writetoBuffer(QString text, int category)
{
    CHealthLogBuffer* target = bufferFor(category);
    if (target)
        target->append(m_versionHeader.toUtf8(), text.toUtf8());
}

bool CLoggerPrivate::auditLogReady() const
{
    return mp_auditLog && mp_auditLog->isInitialized();
}

// The audit log logs through this logger while it sends, and a warning of
// its own may land in the very buffer being sent: only what was sent goes.
void CLoggerPrivate::sendBuffer(CHealthLogBuffer& target, int category)
{
    const quint64 mark = target.mark();
    if (mp_auditLog->writeLogger(target.text(), category))
        target.removeBefore(mark);
}

// An on-demand record only fills the shared buffer; it goes out with the
// next service-record trigger or flush.
void CLoggerPrivate::checkWriteToDavoravi(int category)
{
    if (!auditLogReady())
        return;
    if (category != CLogger::CATEGORY_INSTALLATION && category != CLogger::CATEGORY_SERVICE
        && category != CLogger::CATEGORY_INSTALLER)
        return;
    CHealthLogBuffer* target = bufferFor(category);
    if (target->size() > SEND_THRESHOLD)
        sendBuffer(*target, category);
}

// A buffer refused by the health log does not hold up the next; an audit log
// that is no longer ready would only register again and send nothing.
void CLoggerPrivate::sendAllBuffers()
{
    for (int category : FLUSH_ORDER) {
        if (!auditLogReady())
            return;
        CHealthLogBuffer* target = bufferFor(category);
        if (!target->isEmpty())
            sendBuffer(*target, category);
    }
}

// Category of the first buffer a flush would send, 0 when all are empty.
int CLoggerPrivate::firstPendingCategory()
{
    for (int category : FLUSH_ORDER)
        if (!bufferFor(category)->isEmpty())
            return category;
    return 0;
}

// The audit log registers again only when it is handed a text while not
// ready (and then sends nothing). A flush that finds it so, after a failed
// start, or makes it so, when a management-processor reset took its
// handle, lets it register once more and sends again; otherwise the buffers
// would wait for an event that may never come and go with the logger.
void CLoggerPrivate::logToDavorAvi()
{
    if (!mp_auditLog)
        return;
    if (mp_auditLog->isInitialized()) {
        sendAllBuffers();
        if (mp_auditLog->isInitialized())
            return;
    }
    const int pending = firstPendingCategory();
    if (pending == 0)
        return;
    mp_auditLog->writeLogger(bufferFor(pending)->text(), pending);
    if (mp_auditLog->isInitialized())
        sendAllBuffers();
}

void CLoggerPrivate::initializeAuditLogger()
{
    if (!mp_auditLog)
        mp_auditLog = new CAuditLog();
}
