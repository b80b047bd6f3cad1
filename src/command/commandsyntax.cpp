/*
 * Keeps one process-wide list of row pointers, empty at first, which an install replaces whole and
 * the id lookup scans from the front.
 */
#include "commandsyntax.h"

namespace {

QList<const CommandSyntax*>& installed()
{
    static QList<const CommandSyntax*> rows;
    return rows;
}

} // namespace

void installCommandSyntax(const QList<const CommandSyntax*>& rows)
{
    installed() = rows;
}

const QList<const CommandSyntax*>& commandSyntax()
{
    return installed();
}

const CommandSyntax* commandSyntaxOf(int id)
{
    for (const CommandSyntax* row : installed()) {
        if (row->id == id)
            return row;
    }
    return nullptr;
}
