// JSON text into an intent and back: whatever the reader takes, the writer
// must give a text that reads again (an intent left without members writes
// as "{}", which reads as nothing).
#include "chintent.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QSharedPointer<CHIntent> intent = CHIntent::toHIntentFromJson(text);
    if (!intent)
        return 0;
    QString written = intent->toJsonFromHIntent();
    QSharedPointer<CHIntent> back = CHIntent::toHIntentFromJson(written);
    FUZZ_CHECK(back || written == QLatin1String("{}"));
    return 0;
}
