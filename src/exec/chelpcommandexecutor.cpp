/*
 * Prints the banner, then reads the help file from the program's own directory and shows it, or
 * returns 1 when it cannot be read.
 */
#include "chelpcommandexecutor.h"

#include "constants.h"
#include "execconstants.h"
#include "global.h"

#include <QCoreApplication>

CHelpCommandExecutor::CHelpCommandExecutor(bool service, bool silence, CRISInterface& risInterface)
    : CCommandExecutor(service, silence, &risInterface)
{}

bool CHelpCommandExecutor::isCommandAllowed()
{
    return true;
}

int CHelpCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return 0;
    printUserMessage(KRT_PRODUCT_BANNER, true, true, MSG_INFO, 0);
    QString text;
    if (!CGlobal::readFromFile(text, QCoreApplication::applicationDirPath() + "/" + HELP_FILE_NAME)) {
        printUserMessage(QStringLiteral("Failed to read the %1 content").arg(HELP_FILE_NAME), true, true, MSG_INFO, 0);
        return 1;
    }
    // MSG_TEXT keeps the help out of the log, and the false for simplify leaves its layout alone.
    printUserMessage(text, false, true, MSG_TEXT, 0);
    return 0;
}
