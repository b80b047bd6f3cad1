#include "heaputil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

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
    void* empty = umalloc(0);
    EXPECT_NE(nullptr, empty);
    ufree(empty);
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
