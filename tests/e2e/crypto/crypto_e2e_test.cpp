// The crypto library is found where the host keeps it, and a stored password
// survives into a fresh process through its wrapped key file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

std::string run(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    *status = ::pclose(pipe);
    return output;
}

}  // namespace

TEST(CryptoInHost, KeyFileWrittenByOneProcessDecryptsInTheNext)
{
    const std::string probe = CRYPTO_PROBE_PATH;
    // Inside: no libcrypto search path of this machine is used but the host's.
    const std::string script = "set -e; d=$(mktemp -d); " + probe + " write $d > $d/out; "
                               "stat -c %a $d/krt_aes; " + probe + " read $d < $d/out";
    const std::string command = "KRT_BUILD_DIR='" KRT_BINARY_DIR "' '" KRT_SOURCE_DIR
                                "/devhost/enter' -- sh -c '" + script + "' 2>&1";
    int status = 0;
    const std::string output = run(command, &status);
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ("600\ns3cr3t pa$$ word\n", output);
}
