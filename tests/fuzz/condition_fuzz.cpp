// A condition string, checked by the parser and translated into a query over
// an intent with a few members, as the finders do.
#include "cconditionparser.h"
#include "chintent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

CHIntent& Record()
{
    static CHIntent* record = [] {
        CHIntent* r = new CHIntent(QStringLiteral("CRecord"));
        r->enableActiveRecord();
        r->amm(QStringLiteral("name"), QStringLiteral("disk"));
        r->amm(QStringLiteral("size"), 10);
        r->amm(QStringLiteral("ratio"), 0.5);
        r->amm(QStringLiteral("kind"), QStringList{QStringLiteral("ssd")});
        return r;
    }();
    return *record;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Syntax errors are printed on standard output, one line per input.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CConditionParser(text).start();
    Record().makeConditionSearchQuery(text, 0, 10, QStringLiteral("name"), true);
    return 0;
}
