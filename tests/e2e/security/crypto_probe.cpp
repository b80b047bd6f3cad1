// Runs inside the stand-in host. "write DIR": loads the system crypto library
// from its usual folders, encrypts a password with a new session key, writes
// the wrapped key to DIR/krt_aes and prints the pass phrase and the cipher
// text. "read DIR": reads those two lines and prints the password back.
// "encode TEXT": prints TEXT in Krt's encoded credential form.
#include "ccryptointerfacelinux.h"
#include "cryptotestsupport.h"
#include "global.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const char kPassword[] = "s3cr3t pa$$ word";

int writeKeyFile(const QString& dir)
{
    CCryptoInterfaceLinux crypto;
    QString passPhrase, wrapped, cipher;
    if (crypto.generateKey(CCryptoInterface::SESSION_KEY) != 0 || crypto.generateKey(CCryptoInterface::PASS_PHRASE) != 0
        || crypto.encrypt(QString::fromLatin1(kPassword), cipher) != 0
        || crypto.exportKey(CCryptoInterface::PASS_PHRASE, passPhrase, false) != 0
        || crypto.exportKey(CCryptoInterface::SESSION_KEY, wrapped, true) != 0
        || !CGlobal::writeSecretFile(dir + "/krt_aes", wrapped.toLatin1()))
        return 4;
    std::cout << passPhrase.toStdString() << "\n" << cipher.toStdString() << "\n";
    return 0;
}

int readKeyFile(const QString& dir)
{
    QString password;
    const int result = decryptWithKeyFile(dir + "/krt_aes", password);
    if (result != 0)
        return result;
    std::cout << password.toStdString() << "\n";
    return 0;
}

int encodeCredential(const char* text)
{
    char* encoded = CGlobal::encodeCredentialData(text);
    if (encoded == nullptr)
        return 4;
    std::cout << encoded << "\n";
    free(encoded);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (CGlobal::setupCryptoLibraryFunctions() != 0)
        return 5;
    const QString mode = QString::fromLatin1(argv[1]);
    if (mode == "encode")
        return encodeCredential(argv[2]);
    const QString dir = QFile::decodeName(argv[2]);
    return mode == "write" ? writeKeyFile(dir) : readKeyFile(dir);
}
