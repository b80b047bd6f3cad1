// Points the process logger (CGlobal::gp_logger) at a log file of its own
// while it lives, for tests that check what the code logs. Text is looked for
// within one record, whatever the logger's cuts (see logtext.h).
#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QString>
#include <QTemporaryDir>

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The whole file, banner included.
    QString text() const;
    // What follows the banner, for failure messages.
    QString records() const;
    // Whether one record holds the text.
    bool holds(const QString& text) const;
    // Whether one record of the type ("INFO", "ERROR") holds the text.
    bool has(const char* type, const QString& text) const;
    // How many records hold the text.
    int count(const QString& text) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

#endif
