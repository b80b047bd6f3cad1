#include "heaputil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

// Under AddressSanitizer, an impossible size stops the process unless the
// allocator answers null as malloc does; the exhaustion tests of this binary
// need that answer.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// Larger than any heap can give, yet not so large that the size wraps.
const size_t Impossible = SIZE_MAX / 2;

TEST(HeapUtil, ExhaustionThrowsInsteadOfReturningNull)
{
    EXPECT_THROW(umalloc(Impossible), std::bad_alloc);
    EXPECT_THROW(ucalloc(Impossible, 4), std::bad_alloc);
    EXPECT_THROW(ucalloc(SIZE_MAX, SIZE_MAX), std::bad_alloc);
    void* block = umalloc(8);
    EXPECT_THROW(urealloc(block, Impossible), std::bad_alloc);
    ufree(block);
}

TEST(HeapUtil, BlocksKeepTheirContents)
{
    unsigned char* zeros = static_cast<unsigned char*>(ucalloc(16, 4));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, zeros[i]);
    std::memcpy(zeros, "keep", 5);
    zeros = static_cast<unsigned char*>(urealloc(zeros, 4096));
    EXPECT_STREQ("keep", reinterpret_cast<char*>(zeros));
    ufree(zeros);
    ufree(nullptr);
}

// A size of 0 still gives a block of one usable byte (realloc would free the
// block and answer null; the sanitizer pass sees a write past a 0-byte block).
TEST(HeapUtil, ZeroSizesGiveABlockOfOneByte)
{
    char* const blocks[] = {
        static_cast<char*>(umalloc(0)),           static_cast<char*>(ucalloc(0, 16)),
        static_cast<char*>(ucalloc(16, 0)),       static_cast<char*>(urealloc(umalloc(8), 0)),
        static_cast<char*>(urealloc(nullptr, 0)),
    };
    for (char* block : blocks) {
        ASSERT_NE(nullptr, block);
        block[0] = 'x';
        EXPECT_EQ('x', block[0]);
        ufree(block);
    }
}

TEST(HeapUtil, StrdupCopiesNarrowAndWideTexts)
{
    const char text[] = "host";
    char* copy = ustrdup(text);
    EXPECT_NE(text, copy);
    EXPECT_STREQ(text, copy);
    ufree(copy);
    wchar_t* wide = ustrdup(L"wide");
    EXPECT_STREQ(L"wide", wide);
    ufree(wide);
}

} // namespace
