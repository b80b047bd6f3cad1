/*
 * Builds short-lived folders of files, links and directories for the crypto library search to look
 * through, and loads the real library by way of one such folder.
 */
#include "cryptotestsupport.h"

#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CandidateFolder::CandidateFolder(const QStringList& files)
{
    for (const QString& name : files)
        addFile(name);
}

void CandidateFolder::addFile(const QString& name)
{
    QFile file(m_dir.filePath(name));
    // Opening for writing creates the file, which stays empty and is closed on return.
    file.open(QIODevice::WriteOnly);
}

void CandidateFolder::addLink(const QString& name, const QString& target)
{
    // QFile::link takes the target first, the reverse of this method's order.
    QFile::link(target, m_dir.filePath(name));
}

void CandidateFolder::addDirectory(const QString& name)
{
    QDir(m_dir.path()).mkdir(name);
}

QString CandidateFolder::path() const
{
    return m_dir.path();
}

int loadSystemCryptoLibrary()
{
    // The folder and its link vanish on return, but a library already loaded stays usable.
    CandidateFolder folder;
    const QString library = QString::fromUtf8(KRT_REAL_LIBCRYPTO);
    folder.addLink(QFileInfo(library).fileName(), library);
    return CGlobal::setupCryptoLibraryFunctions(QStringList() << folder.path());
}
