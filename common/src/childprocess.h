// Running one child program to its end, for every runner that starts one.
#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QByteArray>
#include <QIODevice>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace childprocess {

enum class End { NotStarted, TimedOut, Finished };

// Starts PROGRAM on a process already set up (directory, channels, input
// file), tells STARTED the child's pid when given, writes INPUT and a line
// end when given, and waits TIMEOUTMS for the end. A child that outlives its
// time-out is killed and reaped here, so none outlives the runner.
End run(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
        QIODevice::OpenMode mode = QIODevice::ReadWrite, const QByteArray* input = nullptr,
        const std::function<void(qint64)>& started = nullptr);

// Kills a child that still runs and waits until it is gone.
void stop(QProcess& process);

} // namespace childprocess

#endif
