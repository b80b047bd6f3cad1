// Turns the console output of an esxcli bundle installation into a result
// code and a message id, and maps a self-extracting component's exit status
// to a message id. One parser serves many installations: its results are
// cleared before each use.
#pragma once

#include <QMap>
#include <QString>

class CEsxcliOutputParser
{
public:
    // The kind of text handed to process().
    // A fixed type, so any value a caller passes is defined and reads as unknown.
    enum componentType : int { VIB_INSTALL_OUTPUT = 0, EXIT_STATUS_OUTPUT = 1 };

    CEsxcliOutputParser();
    ~CEsxcliOutputParser();

    // 1 when the header is unknown or the kind is neither of the two, else
    // 0 (also when the text was not understood: the result is then 7).
    int process(QString text, componentType kind);
    // 1, nothing written, while there are no valid results.
    int getDeployResults(int& exitStatus, QString& messageId);
    // Stores the code and sets the message id by the exit-code table.
    void calculateMessageId(int code, QString& messageIdOut);
    void calculateMessageId();
    // Back to the unprocessed state; the last code and message id stay.
    void clearResults();

    // The steps of process().
    int extractHeaderString();
    int extractAttributes();
    void calculateDeployResults();
    void extractExitStatusAndCalculateMessageId();

private:
    void setResult(int code, const QString& id);
    // An error, followed by the whole output it was found in.
    void logNotUnderstood(const QString& error) const;

    QString output;
    QString header;
    QMap<QString, int> headerIds;
    QMap<QString, QString> attributes;
    QString errorText;
    int exitStatus = 0;
    QString messageId;
    bool resultsValid = false;
};
