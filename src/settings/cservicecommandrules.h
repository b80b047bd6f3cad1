// CServiceCommandRules: what the register, start and stop commands share:
// the request-state tests of their refusal rules (without regard to case)
// and the event they post.
#pragma once

#include <QString>

class CServiceCommandRules
{
public:
    // The result of a refused register or stop command.
    static const int kNotAllowed = 14;

    // Pending and Activating pass every refusal rule.
    static bool isPendingOrActivating(const QString& requestStatus);
    // Staging, Installing or Activating: the state ends in "ing".
    static bool isInProgress(const QString& requestStatus);
    static bool isInstalling(const QString& requestStatus);
    static bool holds(const QString& text, const QString& word);
    // The event of a service command (no component, not an install event).
    static void postEvent(const QString& text);
};
