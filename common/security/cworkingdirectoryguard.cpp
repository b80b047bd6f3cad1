/*
 * Notes the working directory when built and goes back to it when destroyed, whatever enter did
 * between.
 */
#include "cworkingdirectoryguard.h"

#include "logmacro.h"

#include <QDir>

CWorkingDirectoryGuard::CWorkingDirectoryGuard() : m_previous(QDir::currentPath()) {}

CWorkingDirectoryGuard::~CWorkingDirectoryGuard()
{
    // A destructor has no result to return, so failure is logged.
    if (QDir::currentPath() != m_previous && !QDir::setCurrent(m_previous))
        KRT_LOG_ERROR(QString("Unable to restore the working directory %1").arg(m_previous));
}

bool CWorkingDirectoryGuard::enter(const QString& directory)
{
    return QDir::setCurrent(directory);
}

QString CWorkingDirectoryGuard::previous() const
{
    return m_previous;
}
