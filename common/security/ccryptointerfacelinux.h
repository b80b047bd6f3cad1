#ifndef CCRYPTOINTERFACELINUX_H
#define CCRYPTOINTERFACELINUX_H

#include "ccryptointerface.h"

// Session key and pass phrase as lowercase hex; the pass phrase only wraps
// the session key for storage. Key size in bytes: 32, or 16 for the
// update-manager tool's input file.
class CCryptoInterfaceLinux : public CCryptoInterface
{
public:
    CCryptoInterfaceLinux();
    explicit CCryptoInterfaceLinux(int keySize);
    ~CCryptoInterfaceLinux() override;

    int generateKey(CCryptoInterface::cryptokeytypes type) override;
    int destroyKey() override;
    int exportKey(CCryptoInterface::cryptokeytypes type, QString& out, bool wrap) override;
    int importKey(CCryptoInterface::cryptokeytypes type, QString in, bool wrapped) override;
    int encrypt(QString in, QString& out) override;
    int decrypt(QString in, QString& out) override;

private:
    bool readRandomKey(QString& key);
    int unwrapSessionKey(const QString& wrapped);

    QString m_passPhrase;
    QString m_sessionKey;
    int m_keySize;
};

#endif
