// "krt -status" of the installed program in the stand-in host, in the queued
// mode: a queue of three update entries (one activating after a reboot, one
// missing from the repository, one for the processor and the firmware) and a
// wait entry, seeded by devhost/lib/make-queue-seed. The output must match
// the golden byte for byte; with either collection failing the command
// still succeeds and prints what it could read (a queue that cannot be read
// leaves the mode unknown and the report without its queue part).
#include "devhost_run.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kMissing = "The component mentioned in the update queue is not present in the component repository";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "status NAME [FAULT]" runs krt -status after the vsksim fault FAULT (a
// redfish_status fault on a GET, as "PATH COUNT"), on an empty log; its
// output, exit status and log are the sections NAME, "NAME exit", "NAME log".
const std::string kScript = R"SH(cd /opt/krt/bin
status() {
  if [ -n "${2:-}" ]; then
    vsksimctl --quiet "{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"method\":\"GET\",\"status\":500,\"path\":\"$2\",\"count\":$3}"
  fi
  rm -f /var/tmp/krt/krt_*.log
  ./krt -status >/tmp/out 2>/tmp/err
  code=$?
  echo "@@$1"; cat /tmp/out
  echo "@@$1 exit"; echo $code; cat /tmp/err
  echo "@@$1 log"; cat /var/tmp/krt/krt_*.log
}
status plain
status "queue failing" '/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.' 1
status "repository failing" '/redfish/v1/UpdateService/ComponentRepository/?$expand=.' 1
)SH";

// What follows the status block (its last line is the security mode).
std::string inventoryPart(const std::string& text)
{
    const size_t security = text.find("Vsk Security Mode");
    const size_t end = security == std::string::npos ? security : text.find('\n', security);
    return end == std::string::npos ? "<no status block>" : text.substr(end + 1);
}

bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& got : e2e::lines(text))
        if (got == line)
            return true;
    return false;
}

std::string padded(const std::string& label, const std::string& value)
{
    std::string line = label + std::string(label.size() < 40 ? 40 - label.size() : 0, '.') + ": " + value;
    return line + std::string(value.size() < 40 ? 40 - value.size() : 0, ' ');
}

int missingRecords(const std::string& log, const std::string& component = "")
{
    const QString text = QString::fromStdString(kMissing + (component.empty() ? "" : ": " + component));
    return recordsHolding(QString::fromStdString(log), text, QStringLiteral("ERROR"));
}

class QueuedStatusInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("queuedstatus");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    std::string folder_;
};

} // namespace

TEST_F(QueuedStatusInHost, TheQueueAndTheRepositoryMatchTheGoldenAndAFailedReadStillSucceeds)
{
    const std::string seed = folder_ + "/seed.json";
    const e2e::Outcome made = e2e::run({"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed",
                                        kSource + "/tests/fixtures/report/queued-entries.json", seed});
    ASSERT_EQ(made.status, 0) << made.output;
    const e2e::Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kScript});
    ASSERT_EQ(run.status, 0) << run.output;
    auto s = e2e::sections(run.output);

    const std::string golden = readFile(kSource + "/tests/fixtures/report/queued-status.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(s["plain exit"], "0\n");
    EXPECT_EQ(s["plain"], golden);
    EXPECT_EQ(missingRecords(s["plain log"]), 1) << s["plain log"];
    EXPECT_EQ(missingRecords(s["plain log"], "storage-tool-3.0.zip"), 1) << s["plain log"];

    // An unread queue leaves the update mode unknown (1), not queued: the
    // report has no queue part.
    EXPECT_EQ(s["queue failing exit"], "0\n");
    EXPECT_EQ(inventoryPart(s["queue failing"]), "") << s["queue failing"];

    const std::string& noRepository = s["repository failing"];
    EXPECT_EQ(s["repository failing exit"], "0\n");
    EXPECT_TRUE(hasLine(noRepository, padded("ComponentCountInVskTaskQueue", "3"))) << noRepository;
    EXPECT_TRUE(hasLine(noRepository, padded("RebootRequiredAfterDeploy", "no"))) << noRepository;
    EXPECT_TRUE(hasLine(noRepository, "Component 3)")) << noRepository;
    EXPECT_FALSE(hasLine(noRepository, padded("VersionInVskTaskQueue", "7.1"))) << noRepository;
    EXPECT_EQ(missingRecords(s["repository failing log"]), 0);
}
