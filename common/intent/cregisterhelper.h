#ifndef CREGISTERHELPER_H
#define CREGISTERHELPER_H

#include "chintent.h"

// Registers a prototype of T with the intent class registry when constructed;
// one file-scope object per registered class, so registration happens before main.
template <typename T>
class CRegisterHelper
{
public:
    explicit CRegisterHelper(QString name) : mp_prototype(new QSharedPointer<T>(new T()))
    {
        CHIntent::registerClass(name, mp_prototype->template staticCast<CHIntent>());
    }
    ~CRegisterHelper() { delete mp_prototype; }

    CRegisterHelper(CRegisterHelper const&) = delete;
    CRegisterHelper& operator=(CRegisterHelper const&) = delete;

private:
    QSharedPointer<T>* mp_prototype;
};

#endif // CREGISTERHELPER_H
