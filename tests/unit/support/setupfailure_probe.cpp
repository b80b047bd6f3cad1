// A test binary whose suite cannot be set up, and a sound suite beside it.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class Unprepared : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("SETUP_FAILS"))
            FAIL() << "the fixture could not be made";
    }
};

TEST_F(Unprepared, NeedsTheFixture)
{
    SUCCEED();
}

TEST(Sound, SkipsItself)
{
    GTEST_SKIP() << "nothing to look at here";
}

} // namespace
