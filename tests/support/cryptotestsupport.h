#ifndef CRYPTOTESTSUPPORT_H
#define CRYPTOTESTSUPPORT_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A folder of candidate names for the loader; the names are only listed,
// the dynamic loader's search path decides what each one opens.
class CandidateFolder
{
public:
    explicit CandidateFolder(const QStringList& files = QStringList());
    void addFile(const QString& name);
    void addLink(const QString& name, const QString& target);
    void addDirectory(const QString& name);
    QString path() const;

private:
    QTemporaryDir m_dir;
};

// Binds the system's libcrypto through the loader, from a folder that links
// it under its own file name.
int loadSystemCryptoLibrary();

// Decrypts the cipher text with the pass phrase (the two lines of standard
// input) and the wrapped session key stored in the key file: 0, 3 when the
// key file cannot be read, 4 when decrypting fails.
int decryptWithKeyFile(const QString& keyFilePath, QString& password);

#endif
