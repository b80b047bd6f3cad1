/*
 * Wraps the C heap so that a failed allocation throws std::bad_alloc, raising zero sizes to one
 * byte.
 */
#include "heaputil.h"

#include <cstdlib>
#include <new>

namespace {

void* checked(void* block)
{
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

// malloc(0) may legally answer null; a one-byte block keeps the promise.
extern "C" void* umalloc(size_t size)
{
    return checked(std::malloc(size ? size : 1));
}

extern "C" void* ucalloc(size_t count, size_t size)
{
    if (count == 0 || size == 0)
        return checked(std::calloc(1, 1));
    return checked(std::calloc(count, size));
}

extern "C" void* urealloc(void* block, size_t size)
{
    // realloc with size 0 may free the block and answer null. When it throws, the old block is
    // still allocated.
    return checked(std::realloc(block, size ? size : 1));
}

extern "C" void ufree(void* block)
{
    std::free(block);
}
