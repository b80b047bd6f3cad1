// CCommandLineParser: turns the command line of an on-demand run (the
// arguments without the program name, joined with single blanks) into a
// checked command. It prints nothing; every refusal is logged and answered
// with false, and the caller tells the user.
#pragma once

#include "chintent.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <memory>

class CCommand;
class CRISInterface;

class CCommandLineParser
{
public:
    explicit CCommandLineParser(CRISInterface& risInterface);
    ~CCommandLineParser();
    CCommandLineParser(const CCommandLineParser&) = delete;
    CCommandLineParser& operator=(const CCommandLineParser&) = delete;

    // Fills the command-word table afresh from the installed command rows'
    // words.
    void initialize();
    bool parseCommandLine(QString line);
    bool parseSingleCommand(QString line);
    // The command intent of the accepted line; null after a refused one.
    QSharedPointer<CHIntent> getCommandHIntent();

private:
    bool refuse();

    CRISInterface& m_risInterface;
    std::unique_ptr<CCommand> mp_command;
    QHash<QString, int> m_commandWords;
    bool m_lastLineAccepted;
};
