// Entry point of every test binary: pins the environment the tests assume,
// also when a binary is run by hand rather than through ctest, and ends the
// binary as failed when a set-up it needs failed.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#ifndef KRT_TEST_ENV
#define KRT_TEST_ENV ""
#endif

namespace {

void applyEnvironment(const std::string& list)
{
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
}

// When a global environment's or a suite's set-up fails, GoogleTest marks the
// tests it could not run "[  SKIPPED ]", and ctest counts them as skipped, not
// failed: the run would pass. The first such test ends the binary instead.
class SetUpFailureGuard : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo& test) override
    {
        const testing::UnitTest* unit = testing::UnitTest::GetInstance();
        const testing::TestSuite* suite = unit->current_test_suite();
        const bool global = unit->ad_hoc_test_result().Failed();
        if (!global && !(suite && suite->ad_hoc_test_result().Failed()))
            return;
        std::fprintf(stderr, "%s set-up failed, so %s.%s and the rest cannot run\n",
                     global ? "The test program's" : "The test suite's", test.test_suite_name(), test.name());
        std::fflush(nullptr);
        std::_Exit(1);
    }
};

} // namespace

int main(int argc, char** argv)
{
    applyEnvironment("LC_ALL=C;TZ=UTC;" KRT_TEST_ENV);
    tzset();
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SetUpFailureGuard);
    return RUN_ALL_TESTS();
}
