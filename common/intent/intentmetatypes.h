// The intent model's Qt meta-types go by fixed names; whoever asks first
// registers them, everyone gets the same ids.
#ifndef INTENTMETATYPES_H
#define INTENTMETATYPES_H

#include <QMetaType>

// Takes the id of a type already known under the name, else registers it.
template <typename T>
int namedMetaType(char const* name)
{
    const int id = QMetaType::type(name);
    return id != QMetaType::UnknownType ? id : qRegisterMetaType<T>(name);
}

#endif
