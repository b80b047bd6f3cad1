// A document in the typed form; what it reads as is written and read again.
#include "chintent.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QSharedPointer<CHIntent> intent = CHIntent::toHIntent(text);
    if (intent)
        CHIntent::toHIntent(intent->toXml(false));
    return 0;
}
