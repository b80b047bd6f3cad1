// The program's file logger. Only what the callers below it need is declared
// here for now; the logger itself replaces this declaration when it is built.
#pragma once

#include <QByteArray>
#include <QString>

class CLogger
{
public:
    enum LogType { INFO = 0, WARN = 1, ERROR = 2, DEBUG = 3 };

    CLogger();
    ~CLogger();

    // Opens the file whose path is the key for appending, under a banner
    // with the title; false when the key is empty or registered already, or
    // the file cannot be opened.
    bool registerLogFile(QString key, QString title);

    // key: the log file's registration key (CGlobal::g_gLogFilepath);
    // sourceFile/line: where the record comes from; category: health-log
    // category (0 none); the last argument is accepted and ignored.
    void postLog(QString key, LogType type, QByteArray sourceFile, int line,
                 QString message, int category, int last);
};
