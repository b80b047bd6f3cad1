// The log-gathering script's output read for the archive name: what is
// taken is one line's text of the output, an archive name of the tool's two
// forms, and a plain file name. The expression's dot in "tar.gz" stands for
// any character.
#include "czkbxmadapter.h"
#include "fuzz_check.h"

#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString name = CZKBXMAdapter::archiveNameInOutput(output);
    if (name.isEmpty())
        return 0;
    FUZZ_CHECK(output.contains(name));
    FUZZ_CHECK(!name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('/')));
    FUZZ_CHECK(name.startsWith(QLatin1String("ZKBXM_Logs_")) || name.startsWith(QLatin1String("BXM_KRT_Logs_")));
    static const QRegularExpression ending(QStringLiteral("(zip|tar.gz)$"));
    FUZZ_CHECK(ending.match(name).hasMatch());
    return 0;
}
