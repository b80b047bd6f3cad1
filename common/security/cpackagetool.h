// The package tool, rpm, run as a child program with an argument list.
#pragma once

#include "childprocess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class CPackageTool
{
public:
    using End = childprocess::End;
    enum Channels { StandardOutput, MergedOutput };

    struct Result
    {
        End end = End::NotStarted;
        QByteArray output;
        int exitCode = -1;
    };

    // 30 s to start; runTimeoutMs -1 waits as long as it takes. A child
    // that outlives its time is killed.
    // inputFile, when given, is the child's standard input.
    static Result run(const QStringList& arguments, Channels channels, int runTimeoutMs = -1,
                      const QString& inputFile = QString());
    // Logs why a bounded run gave no result; true when it finished.
    static bool finishedInTime(const Result& result, const QString& command);
    // "rpm" and the arguments, joined by blanks, for messages.
    static QString commandText(const QStringList& arguments);
    // The text up to its first zero byte, runs of white space made one blank.
    static QString collapse(const QByteArray& output);

    // The query of a package's signature tags, the package given on
    // standard input: one line, the header and legacy signatures separated
    // by "|", "(none)" for each absent one. (rpm expands wildcards and
    // quotes in the file names of a query, so a name could stand for
    // another file.)
    static QStringList signatureQuery();
    static QString signatureQueryText(const QString& packagePath);
    // The key id of each signature in that line, as printed (empty list: not
    // signed).
    static QStringList signatureKeyIds(const QString& signatureLine);
    // The lines of an "rpm -qa" listing that contain text (case-sensitive).
    static QStringList linesContaining(const QByteArray& listing, const QString& text);
};
