// The crypto library is found where the host keeps it, and a stored password
// survives into a fresh process through its wrapped key file.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>

TEST(CryptoInHost, KeyFileWrittenByOneProcessDecryptsInTheNext)
{
    const std::string probe = CRYPTO_PROBE_PATH;
    // Inside: no libcrypto search path of this machine is used but the host's.
    const std::string script = "set -e; d=$(mktemp -d); " + probe
                               + " write $d > $d/out; "
                                 "stat -c %a $d/krt_aes; "
                               + probe + " read $d < $d/out";
    const e2e::Outcome run = e2e::enterShell(script);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("600\ns3cr3t pa$$ word\n", run.output);
}
