// Entry point of every test binary: pins the environment the tests assume,
// also when a binary is run by hand rather than through ctest.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <string>

#ifndef KRT_TEST_ENV
#define KRT_TEST_ENV ""
#endif

namespace
{

void applyEnvironment(const std::string& list)
{
    size_t start = 0;
    while (start < list.size())
    {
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

}  // namespace

int main(int argc, char** argv)
{
    applyEnvironment("LC_ALL=C;TZ=UTC;" KRT_TEST_ENV);
    tzset();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
