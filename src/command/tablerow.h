// The lookup of the program's tables (the commands', the settings'): a row
// by its id.
#pragma once

#include <QList>

// The row of ROWS whose `id` is ID; null when none is.
template <class Row>
const Row* rowWithId(const QList<Row>& rows, int id)
{
    for (const Row& row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}
