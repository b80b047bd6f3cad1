// Runs a piece of code in a child process with its standard input and output
// on a pipe or a pseudo terminal, so console code can be driven as a user
// would drive it.
#pragma once

#include <QByteArray>

#include <functional>

struct ChildRun
{
    QByteArray console; // everything the child wrote to standard output
    QByteArray result;  // what the body returned
    bool exited = false;
};

enum class ChildInput { Pipe, RawTerminal };

// The input is written before the body starts reading; on a pipe the writing
// end is closed after it, so the child sees the end of input.
ChildRun runInChild(const std::function<QByteArray()>& body, const QByteArray& input, ChildInput kind);
