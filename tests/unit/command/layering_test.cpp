#include <gtest/gtest.h>

#include <string>

// The REST layer's records call the value rules, so the command model must
// stay below it.
TEST(CommandLayer, LinksOnlyTheSharedLayer)
{
    EXPECT_EQ(std::string(KRT_COMMAND_LINKS), "krt_common");
}
