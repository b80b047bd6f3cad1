// Test helper: decrypts a stored password in a process of its own.
// Usage: crypto_keyfile_reader KEYFILE, with the pass phrase and the cipher
// text as two lines on standard input; prints the password.
#include "cryptotestsupport.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || loadSystemCryptoLibrary() != 0)
        return 2;
    QString password;
    const int result = decryptWithKeyFile(QFile::decodeName(argv[1]), password);
    if (result != 0)
        return result;
    const QByteArray text = password.toUtf8();
    fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}
