#include "ccommandlineparser.h"

#include "ccommand.h"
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
    m_commandWords.insert(CMDWORD_HELP, CCommand::CMD_HELP);
    m_commandWords.insert(CMDWORD_HELP_SHORT, CCommand::CMD_HELP);
    m_commandWords.insert(CMDWORD_STATUS, CCommand::CMD_STATUS);
    m_commandWords.insert(CMDWORD_STAGE, CCommand::CMD_STAGE);
    m_commandWords.insert(CMDWORD_DEPLOY, CCommand::CMD_DEPLOY);
    m_commandWords.insert(CMDWORD_DEPLOYREBOOT, CCommand::CMD_DEPLOYREBOOT);
    m_commandWords.insert(CMDWORD_SET, CCommand::CMD_SET);
    m_commandWords.insert(CMDWORD_IMPORTCONFIG, CCommand::CMD_IMPORTCONFIG);
    m_commandWords.insert(CMDWORD_EXPORTCONFIG, CCommand::CMD_EXPORTCONFIG);
    m_commandWords.insert(CMDWORD_REGISTER, CCommand::CMD_REGISTER);
    m_commandWords.insert(CMDWORD_DEREGISTER, CCommand::CMD_DEREGISTER);
    m_commandWords.insert(CMDWORD_CLEARSTAGING, CCommand::CMD_CLEARSTAGING);
    m_commandWords.insert(CMDWORD_ACTIVATE, CCommand::CMD_ACTIVATE);
    m_commandWords.insert(CMDWORD_STOP, CCommand::CMD_STOP);
    m_commandWords.insert(CMDWORD_START, CCommand::CMD_START);
    m_commandWords.insert(CMDWORD_VERSION, CCommand::CMD_VERSION);
    m_commandWords.insert(CMDWORD_DEPLOYFINISH, CCommand::CMD_DEPLOYFINISH);
    m_commandWords.insert(CMDWORD_VERIFY, CCommand::CMD_VERIFY);
    m_commandWords.insert(CMDWORD_ISSELFUPDATE, CCommand::CMD_ISSELFUPDATE);
    m_commandWords.insert(CMDWORD_CONFIGURE, CCommand::CMD_CONFIGURE);
    m_commandWords.insert(CMDWORD_IMPORTKEYS, CCommand::CMD_IMPORTKEYS);
    m_commandWords.insert(CMDWORD_IMPORTCONFIGFROMQLB, CCommand::CMD_IMPORTCONFIGFROMQLB);
    m_commandWords.insert(CMDWORD_CLEARVSKCREDS, CCommand::CMD_CLEARVSKCREDS);
}

bool CCommandLineParser::parseCommandLine(QString line)
{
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
