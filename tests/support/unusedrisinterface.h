// A CRISInterface reference for code that only keeps one and never calls it,
// so that its tests need not build the REST layer.
#pragma once

#include <cstddef>

class CRISInterface;

inline CRISInterface& unusedRisInterface()
{
    alignas(alignof(std::max_align_t)) static unsigned char place[64];
    return *reinterpret_cast<CRISInterface*>(place);
}
