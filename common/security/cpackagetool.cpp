/*
 * Runs rpm through one function and turns its raw output into text the signature checks can judge.
 * run reports how the child ended apart from its exit code, so callers look at end first and trust
 * output only after End::Finished. The remaining functions build argument lists and messages or
 * pick key ids and lines out of the bytes run returned; they hold no state.
 */
#include "cpackagetool.h"

#include "logmacro.h"
#include "securityconstants.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

const QString SIGNATURE_TAGS =
    QStringLiteral("%{RSAHEADER:pgpsig}|%{DSAHEADER:pgpsig}|%{SIGPGP:pgpsig}|%{SIGGPG:pgpsig}\\n");
const QString NO_SIGNATURE = QStringLiteral("(none)");
const QString KEY_ID = QStringLiteral("key ID");

} // namespace

CPackageTool::Result CPackageTool::run(const QStringList& arguments, Channels channels, int runTimeoutMs,
                                       const QString& inputFile)
{
    Result result;
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    if (channels == MergedOutput)
        process.setProcessChannelMode(QProcess::MergedChannels);
    result.end = childprocess::run(process, RPM_COMMAND, arguments, runTimeoutMs, QIODevice::ReadOnly);
    if (result.end != End::Finished)
        return result;
    result.output = process.readAllStandardOutput();
    // A child that crashed has no meaningful exit code, so it gets -1 and cannot pass for a 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool CPackageTool::finishedInTime(const Result& result, const QString& command)
{
    if (result.end == End::NotStarted) {
        KRT_LOG_ERROR(QString("Process start failed with command : %1").arg(command));
        return false;
    }
    if (result.end == End::TimedOut) {
        KRT_LOG_ERROR(QString("RPM query [%1] timed out").arg(command));
        return false;
    }
    return true;
}

QString CPackageTool::commandText(const QStringList& arguments)
{
    return (QStringList(RPM_COMMAND) + arguments).join(QLatin1Char(' '));
}

QString CPackageTool::collapse(const QByteArray& output)
{
    const int zero = output.indexOf('\0');
    return QString::fromLocal8Bit(zero < 0 ? output : output.left(zero)).simplified();
}

// The closing "-" makes rpm read the package from standard input, so run must be given the package
// as inputFile.
QStringList CPackageTool::signatureQuery()
{
    return {QStringLiteral("-qp"), QStringLiteral("--qf"), SIGNATURE_TAGS, QStringLiteral("-")};
}

QString CPackageTool::signatureQueryText(const QString& packagePath)
{
    return commandText(signatureQuery()) + QStringLiteral(" < ") + packagePath;
}

QStringList CPackageTool::signatureKeyIds(const QString& signatureLine)
{
    QStringList ids;
    const QStringList tags = signatureLine.trimmed().split(QLatin1Char('|'));
    for (const QString& tag : tags) {
        const QString text = tag.trimmed();
        if (text.isEmpty() || text == NO_SIGNATURE || !text.contains(KEY_ID, Qt::CaseInsensitive))
            continue;
        // The id is the last word: a tag ending in "Key ID 0123456722c5ac13" gives
        // "0123456722c5ac13".
        ids.append(text.section(QLatin1Char(' '), -1).trimmed());
    }
    return ids;
}

QStringList CPackageTool::linesContaining(const QByteArray& listing, const QString& text)
{
    QStringList lines;
    const QStringList all = QString::fromLocal8Bit(listing).split(QLatin1Char('\n'));
    for (const QString& line : all) {
        // An empty text would be contained in every line, so it matches nothing instead.
        if (!text.isEmpty() && line.contains(text))
            lines.append(line);
    }
    return lines;
}
