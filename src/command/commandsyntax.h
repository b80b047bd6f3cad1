// What a command line may name: each command's id, the words that name it
// and its parameter rule. The parser looks the words up here and CCommand
// its rule. The rows are those of the program's command table, which stands
// above this layer with the executors; the application installs them at
// start. Until then no word names a command.
#pragma once

#include "ccommand.h"

#include <QList>
#include <QStringList>

struct CommandSyntax
{
    typedef bool (CCommand::*Rule)();

    int id;
    // Upper case; none for a command that no command line reaches.
    QStringList words;
    // Null: the id is refused as a command line's.
    Rule rule;
};

// Replaces the installed rows; each must outlive its use.
void installCommandSyntax(const QList<const CommandSyntax*>& rows);

const QList<const CommandSyntax*>& commandSyntax();

// The row of ID; null for an id that names no command.
const CommandSyntax* commandSyntaxOf(int id);
