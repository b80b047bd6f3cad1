// CCauseReport: a failure that keeps Krt from its work, told where an
// administrator looks for it: the log at ERROR every time, the system log
// once per cause, so that a service meeting it in every cycle says it once
// and says it again only when the cause changes or came back after it was
// gone.
#pragma once

#include <QString>

class CCauseReport
{
public:
    // TOPIC names what failed (one text per kind of failure); CAUSE is the
    // whole line to log.
    static void report(const QString& topic, const QString& cause);
    // TOPIC works again: its next failure reaches the system log again.
    static void clear(const QString& topic);
};
