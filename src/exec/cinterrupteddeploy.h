// CInterruptedDeploy: a baseline deploy that was cut off. The request says
// "Installing" while a deploy runs, and every deploy holds the queue walk
// lock while it does: Installing while no other process holds the lock is
// a deploy whose process has gone, which krt -deployfinish completes. (The
// deploy itself reads the request only after it moved it on.)
#pragma once

#include <QString>

class CCommandExecutor;

class CInterruptedDeploy
{
public:
    static bool found(const QString& requestStatus);
    // Has REPORTER say so beside its refusal, when found.
    static void tell(CCommandExecutor& reporter, const QString& requestStatus);
};
