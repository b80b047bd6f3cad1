// Programs of our own put first on PATH for one test; PATH is given back when
// the object goes. Krt asks host programs by name, so this is how a test
// decides what they answer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class ProgramDoubles
{
public:
    ProgramDoubles() : path_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toUtf8() + ":" + path_); }
    ~ProgramDoubles() { qputenv("PATH", path_); }
    ProgramDoubles(const ProgramDoubles&) = delete;
    ProgramDoubles& operator=(const ProgramDoubles&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

    // NAME runs the sh commands BODY.
    bool add(const QString& name, const QByteArray& body)
    {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write("#!/bin/sh\n" + body);
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // ps as on a host where nothing else runs: the process scans must not
    // see the update-manager tools that tests running beside this one start.
    bool quietProcessList() { return add(QStringLiteral("ps"), "echo '    PID TTY          TIME CMD'\n"); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};
