// A document in the plain element form, read by the plain reader and by the
// typed plain reader; what the first reads is written and read once more.
#include "chintent.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QSharedPointer<CHIntent> intent = CHIntent::toHIntentFromNormalXML(text);
    if (intent)
        CHIntent::toHIntentFromNormalXML(intent->toXml(true));
    CHIntent::iToHIntentFromNormalXML(text);
    return 0;
}
