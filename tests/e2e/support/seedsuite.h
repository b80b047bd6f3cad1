// A suite of e2e tests on seeds it makes once, in a folder of its own, with
// Krt registered and the queued updates off: the administrator's commands
// on the baseline road. Each suite (SUITE, the fixture itself) has its own
// folder.
#pragma once

#include "devhost_run.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

template <class Suite>
class SeedSuite : public ::testing::Test
{
protected:
    static void makeFolder(const std::string& prefix)
    {
        s_folder = makeTempFolder(prefix);
        ASSERT_FALSE(s_folder.empty());
    }
    static void TearDownTestSuite() { removeTempFolder(s_folder); }

    // FOLDER/NAME, make-queue-seed's OPTIONS after the queued updates' off.
    static void makeSeed(std::vector<std::string> options, const std::string& name)
    {
        options.insert(options.begin(), {"--set", "settings.EnableVskQueuedUpdates=false"});
        const Outcome made = makeQueueSeed(s_folder, options, name);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // The shell SCRIPT in a fresh stand-in host on the seed NAME, the program on
    // a clock moved CLOCKSCALE-fold.
    static Outcome enterOn(const std::string& name, const char* clockScale, const std::string& script,
                           const std::vector<std::string>& environment = {})
    {
        return enter({"--seed", s_folder + "/" + name, "--clock-scale", clockScale, "--", "/bin/sh", "-c", script},
                     environment);
    }

    static inline std::string s_folder;
};

} // namespace e2e
