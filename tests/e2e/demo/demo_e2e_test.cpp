// scripts/demo against the built tree: the help's banner, the clear-staging
// answer with its exit code and the root page Krt published.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DemoMustShow, HelpClearStagingAndThePublishedRootPage)
{
    const e2e::Outcome run = e2e::run({KRT_SOURCE_DIR "/scripts/demo", "--no-build"},
                                      {std::string("BUILD_DIR=") + KRT_BINARY_DIR});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    const size_t banner =
        out.find("\nKrt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.\n");
    const size_t clear = out.find("\n$ krt -clearstaging\n"
                                  "Clear staging: Staging directory /tmp/krt/stagingdirectory does not exist\n"
                                  "(exit 0)\n");
    const size_t page = out.find("\n  \"ServiceVersion\": \"2.3.6.0\",\n");
    ASSERT_NE(banner, std::string::npos) << out;
    ASSERT_NE(clear, std::string::npos) << out;
    ASSERT_NE(page, std::string::npos) << out;
    EXPECT_LT(banner, clear);
    EXPECT_LT(clear, page);
    // It ends with the queued-mode status of its seeded queue.
    const size_t status = out.find("\n$ krt -status\n");
    ASSERT_NE(status, std::string::npos) << out;
    EXPECT_LT(page, status);
    EXPECT_NE(out.find("\n[ INVENTORY REPORT ]\n", status), std::string::npos) << out;
    EXPECT_NE(out.find("\nComponentCountInVskTaskQueue............: 3 ", status), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 9), "(exit 0)\n") << out;
}

} // namespace
