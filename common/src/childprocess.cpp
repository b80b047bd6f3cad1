/*
 * Runs a child from start to end under two time limits, one for starting and one for ending, and
 * kills it when the second runs out.
 */
#include "childprocess.h"

#include "global.h"

namespace childprocess {

namespace {
const int kStartWaitMs = 30000;
}

End run(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
        QIODevice::OpenMode mode, const QByteArray* input, const std::function<void(qint64)>& started)
{
    process.start(program, arguments, mode);
    if (!process.waitForStarted(kStartWaitMs))
        return End::NotStarted;
    if (started)
        started(process.processId());
    if (input) {
        process.write(*input);
        process.write("\n");
    }
    if (CGlobal::clock().waitForEnd(process, timeoutMs))
        return End::Finished;
    stop(process);
    return End::TimedOut;
}

void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // kill() only sends the signal; -1 waits without limit until the child is gone.
        process.waitForFinished(-1);
    }
}

} // namespace childprocess
