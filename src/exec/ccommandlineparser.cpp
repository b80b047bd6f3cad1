/*
 * Looks up the first word of a line in a table built from the command syntax rows and hands the
 * rest to one CCommand object, which checks the parameters. That object is created for the first
 * known word and set up afresh for later ones, so it may still hold an older command after a
 * refusal. m_lastLineAccepted guards against that: getCommandHIntent answers null until a parse
 * call has returned true.
 */
#include "ccommandlineparser.h"

#include "ccommand.h"
#include "commandsyntax.h"
#include "constants.h"
#include "logmacro.h"

#include <QStringList>

CCommandLineParser::CCommandLineParser(CRISInterface& risInterface)
    : m_risInterface(risInterface), m_lastLineAccepted(false)
{
    initialize();
}

CCommandLineParser::~CCommandLineParser() = default;

void CCommandLineParser::initialize()
{
    m_commandWords.clear();
    // A word that stands in two rows ends up with the id of the later one, because inserting into
    // a QHash replaces the earlier value.
    for (const CommandSyntax* row : commandSyntax()) {
        for (const QString& word : row->words)
            m_commandWords.insert(word, row->id);
    }
}

bool CCommandLineParser::parseCommandLine(QString line)
{
    // Cleared here as well, because an empty line returns before parseSingleCommand could clear
    // it.
    m_lastLineAccepted = false;
    KRT_LOG_DEBUG(QStringLiteral("Command without EXE name: %1").arg(CCommand::maskCommandLine(line)));
    if (line.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("No command provided"));
        return false;
    }
    return parseSingleCommand(line);
}

bool CCommandLineParser::parseSingleCommand(QString line)
{
    m_lastLineAccepted = false;
    if (!line.startsWith(QLatin1Char('-')) && !line.startsWith(QLatin1Char('/'))) {
        KRT_LOG_INFO(QStringLiteral("Command %1 is invalid").arg(CCommand::maskCommandLine(line)));
        return refuse();
    }
    // Empty parts are kept so that joining restores doubled blanks inside the parameters: "/set
    // a=1  b=2" gives the word SET and the parameters "a=1  b=2".
    QStringList pieces = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const QString word = pieces.takeFirst().mid(1).trimmed().toUpper();
    const QString parameterString = pieces.join(QLatin1Char(' ')).trimmed();

    const auto found = m_commandWords.constFind(word);
    if (found == m_commandWords.constEnd()) {
        KRT_LOG_INFO(QStringLiteral("Command %1 is invalid").arg(CCommand::maskCommandLine(word)));
        return refuse();
    }
    if (!mp_command)
        mp_command.reset(new CCommand(found.value(), word, parameterString, m_risInterface));
    else
        mp_command->initialize(found.value(), word, parameterString);
    m_lastLineAccepted = mp_command->validateParameterAndValues();
    return m_lastLineAccepted || refuse();
}

bool CCommandLineParser::refuse()
{
    KRT_LOG_INFO(QStringLiteral("at the end of the parseSingleCommand status is false"));
    return false;
}

// A refused line never hands out the command of an earlier accepted one.
QSharedPointer<CHIntent> CCommandLineParser::getCommandHIntent()
{
    if (!m_lastLineAccepted || !mp_command)
        return QSharedPointer<CHIntent>();
    const QSharedPointer<CHIntent> command = mp_command->getCommandHIntent();
    if (!command->hasMember(COMMAND_NAME_TAG))
        return QSharedPointer<CHIntent>();
    return command;
}
