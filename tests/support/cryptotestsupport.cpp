/*
 * Builds temporary folders of file names for the library loader to search, and runs a decryption
 * from standard input and a key file. loadSystemCryptoLibrary() is itself a user of such a folder,
 * holding a single link.
 */
#include "cryptotestsupport.h"

#include "ccryptointerfacelinux.h"
#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <string>

CandidateFolder::CandidateFolder(const QStringList& files)
{
    for (const QString& name : files)
        addFile(name);
}

void CandidateFolder::addFile(const QString& name)
{
    QFile file(m_dir.filePath(name));
    // Opening for writing is enough to create the empty file; it closes when the function returns.
    file.open(QIODevice::WriteOnly);
}

void CandidateFolder::addLink(const QString& name, const QString& target)
{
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
    // The folder and its link are deleted on return, so they serve only while the loader runs.
    CandidateFolder folder;
    const QString library = QString::fromUtf8(KRT_REAL_LIBCRYPTO);
    folder.addLink(QFileInfo(library).fileName(), library);
    return CGlobal::setupCryptoLibraryFunctions(QStringList() << folder.path());
}

int decryptWithKeyFile(const QString& keyFilePath, QString& password)
{
    std::string passPhrase;
    std::string cipher;
    std::getline(std::cin, passPhrase);
    std::getline(std::cin, cipher);
    QFile keyFile(keyFilePath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return 3;
    CCryptoInterfaceLinux crypto;
    // The steps run in order and stop at the first nonzero result: pass phrase, wrapped session
    // key, cipher text. A failure in any of them gives 4.
    if (crypto.importKey(CCryptoInterface::PASS_PHRASE, QString::fromStdString(passPhrase), false) != 0
        || crypto.importKey(CCryptoInterface::SESSION_KEY, QString::fromLatin1(keyFile.readAll()), true) != 0
        || crypto.decrypt(QString::fromStdString(cipher), password) != 0)
        return 4;
    return 0;
}
