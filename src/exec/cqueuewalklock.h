// CQueueWalkLock: the one lock of whatever walks the update task queue,
// stages, deploys, clears staging or changes the settings, so that two such
// runs (the service and an on-demand command, or two on-demand commands)
// never work on the same entries and files at once. It is an exclusive flock
// on a file in Krt's run folder, which only root may write (no other user can
// take or plant the lock), kept on an open descriptor: a second process is
// refused at once, and the kernel releases the lock when its holder ends,
// also when it is killed.
#pragma once

#include <QString>

class CQueueWalkLock
{
public:
    // Takes the lock, without waiting, unless this process holds it already.
    // QUIET leaves a lock another process holds out of the log.
    explicit CQueueWalkLock(bool quiet = false);
    // Releases the lock when this object took it.
    ~CQueueWalkLock();
    CQueueWalkLock(const CQueueWalkLock&) = delete;
    CQueueWalkLock& operator=(const CQueueWalkLock&) = delete;

    // Whether this process holds the lock: false when another process holds
    // it or the lock file could not be used.
    bool taken() const;
    // Why the lock file could not be used, a line for the console (logged
    // already); empty when the lock was taken or another process holds it.
    QString failure() const;
    // Not taken because another process holds it (not for want of a file).
    bool heldElsewhere() const { return m_heldElsewhere; }

    static bool heldByThisProcess();
    // Where the lock lives.
    static QString lockFilePath();
    // Whether another process holds the lock now. It reads the kernel's lock
    // table and takes nothing, so it never keeps another run from the lock;
    // a table it cannot read counts as held.
    static bool heldByAnotherProcess();

private:
    bool m_owner;
    QString m_failure;
    bool m_heldElsewhere;
};
