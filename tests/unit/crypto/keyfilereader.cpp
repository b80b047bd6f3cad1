// Test helper: decrypts a stored password in a process of its own.
// Usage: crypto_keyfile_reader KEYFILE, with the pass phrase and the cipher
// text as two lines on standard input; prints the password.
#include "ccryptointerfacelinux.h"
#include "cryptotestsupport.h"

#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || loadSystemCryptoLibrary() != 0)
        return 2;
    std::string passPhrase;
    std::string cipher;
    std::getline(std::cin, passPhrase);
    std::getline(std::cin, cipher);
    QFile keyFile(QFile::decodeName(argv[1]));
    if (!keyFile.open(QIODevice::ReadOnly))
        return 3;
    CCryptoInterfaceLinux crypto;
    QString password;
    if (crypto.importKey(CCryptoInterface::PASS_PHRASE, QString::fromStdString(passPhrase), false) != 0
        || crypto.importKey(CCryptoInterface::SESSION_KEY, QString::fromLatin1(keyFile.readAll()), true) != 0
        || crypto.decrypt(QString::fromStdString(cipher), password) != 0)
        return 4;
    const QByteArray text = password.toUtf8();
    fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}
