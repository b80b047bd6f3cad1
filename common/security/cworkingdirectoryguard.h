// Makes a directory the process's working directory for the guard's life and
// puts the previous one back when the guard goes, on every return path.
#pragma once

#include <QString>

class CWorkingDirectoryGuard
{
public:
    // Remembers the current working directory; changes nothing yet.
    CWorkingDirectoryGuard();
    ~CWorkingDirectoryGuard();

    CWorkingDirectoryGuard(const CWorkingDirectoryGuard&) = delete;
    CWorkingDirectoryGuard& operator=(const CWorkingDirectoryGuard&) = delete;

    // Makes directory the working directory; false, nothing changed, when it
    // cannot be entered.
    bool enter(const QString& directory);
    QString previous() const;

private:
    QString m_previous;
};
