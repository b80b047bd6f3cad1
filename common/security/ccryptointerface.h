#ifndef CCRYPTOINTERFACE_H
#define CCRYPTOINTERFACE_H

#include <QString>

// Makes, hands out, takes back and uses symmetric keys. All results are 0
// for success and 1 for failure.
class CCryptoInterface
{
public:
    enum cryptokeytypes : int { SESSION_KEY = 0, PASS_PHRASE = 1 };

    virtual int generateKey(CCryptoInterface::cryptokeytypes type) = 0;
    virtual int destroyKey() = 0;
    virtual int exportKey(CCryptoInterface::cryptokeytypes type, QString& out, bool wrap) = 0;
    virtual int importKey(CCryptoInterface::cryptokeytypes type, QString in, bool wrapped) = 0;
    virtual int encrypt(QString in, QString& out) = 0;
    virtual int decrypt(QString in, QString& out) = 0;
    // Last, so the six operations keep their slots. Owners delete through
    // this interface.
    virtual ~CCryptoInterface() = default;
};

#endif
