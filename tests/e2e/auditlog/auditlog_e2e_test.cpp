// One run of the program's logging in the stand-in host: the rotated log file
// in /var/tmp/krt, the audit lines at the syslog catcher and the records that
// vsksim's health log decoded, also across a management-processor reset.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::lines;

const std::string kProbe = AUDITLOG_PROBE_PATH;
const std::string kGuid = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
const std::string kTime = "[A-Z][a-z]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} [ap]m";
const std::string kSyslogHead = "<142>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} auditLog\\[[0-9]+\\]: ";

// What the run left, by section of the script's output.
struct HostRun
{
    int status = -1;
    std::string output;
    std::map<std::string, std::string> sections;
};

// Runs the probe with STEPS in a fresh stand-in host (its simulator seeded
// from SEED when given), then reads back the work folder, LOG, the syslog
// catcher (once it holds SYSLOG_LINES audit lines) and the simulator's
// health log.
HostRun inHost(const std::string& prepare, const std::string& steps, const std::string& log, int syslogLines,
               const std::string& seed = std::string())
{
    const std::string script =
        "set -e; mkdir -p /var/tmp/krt; " + prepare + "; " + kProbe + " " + steps
        + "; i=0; while [ $i -lt 200 ] && [ \"$(grep -c auditLog \"$KRT_SYSLOG_FILE\" || true)\" -lt "
        + std::to_string(syslogLines) + " ]; do sleep 0.05; i=$((i+1)); done"
        + "; echo @@files; ls -l /var/tmp/krt | awk 'NR>1 {print $9, $5}'" + "; echo @@log; cat /var/tmp/krt/" + log
        + "; echo @@syslog; cat \"$KRT_SYSLOG_FILE\"" + "; echo @@healthlog; vsksimctl '{\"cmd\":\"healthlog\"}'"
        + "; echo @@counters; vsksimctl '{\"cmd\":\"counters\"}'";
    std::vector<std::string> args = {"--", "/bin/sh", "-c", script};
    if (!seed.empty())
        args.insert(args.begin(), {"--seed", seed});
    const e2e::Outcome outcome = e2e::enter(args);
    HostRun run;
    run.status = outcome.status;
    run.output = outcome.output;
    run.sections = e2e::sections(run.output);
    return run;
}

Json::Value healthLog(const HostRun& run, const std::string& section = "healthlog")
{
    return e2e::parseJson(run.sections.count(section) ? run.sections.at(section) : "")["healthlog"];
}

// The whole text of the first record whose first line matches PATTERN: up to
// and with the empty line that closes it.
std::string recordText(const std::string& log, const std::string& pattern)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(pattern)))
        return std::string();
    const size_t start = static_cast<size_t>(match.position(0));
    const size_t end = log.find("\n\n", start);
    return end == std::string::npos ? std::string() : log.substr(start, end + 2 - start);
}

size_t codePoints(const std::string& utf8)
{
    size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

std::string padded(const std::string& text)
{
    return text + std::string(122 - codePoints(text), ' ') + "*";
}

std::string field(const Json::Value& record, unsigned index)
{
    return record["fields"][index]["text"].asString();
}

std::string flags(const Json::Value& record)
{
    const Json::Value& bytes = record["fields"][0]["bytes"];
    return std::to_string(bytes[0].asInt()) + "," + std::to_string(bytes[1].asInt());
}

std::string versionHeader()
{
    const std::string version = "KRT Version: 2.3.6.0.\"17\".2532.x64";
    return version + std::string(122 - version.size(), ' ') + "\n\n";
}

// A warning without blanks, so that its lines wrap at exactly 100
// characters; its UTF-8 form is longer than its character count.
std::string longWarning()
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "Größenprüfung–fehlgeschlagen;";
    return text;
}

TEST(AuditLogInHost, RunLeavesRotatedLogFileSyslogLineAndDecodedRecords)
{
    const std::string warning = longWarning();
    const HostRun run = inHost("echo old > /var/tmp/krt/krt_1.log; truncate -s 10000000 /var/tmp/krt/krt_2.log",
                               "warn 'Disk space is low on /scratch' warn '" + warning
                                   + "' install 'Firmware X' 0 'Installed firmware X version 1.2' flush",
                               "krt_3.log", 1);
    ASSERT_EQ(run.status, 0) << run.output;

    // Rotation: the full file stays beside the new one, the older one goes.
    EXPECT_EQ(run.sections.at("files"),
              "krt_2.log 10000000\nkrt_3.log " + std::to_string(run.sections.at("log").size()) + "\n");

    const std::string& log = run.sections.at("log");
    const std::vector<std::string> all = lines(log);
    ASSERT_GE(all.size(), 5u) << log;
    EXPECT_EQ(all[0], std::string(123, '*'));
    EXPECT_EQ(all[1], padded("*          KRT Log"));
    EXPECT_TRUE(std::regex_match(all[2], std::regex("\\*          " + kTime + " {84}\\*"))) << all[2];
    EXPECT_EQ(all[3], padded("*          KRT Version: 2.3.6.0.\"17\".2532.x64"));
    EXPECT_EQ(all[4], std::string(123, '*'));

    const std::string head = "\\[WARN\\] :: " + kTime + " :: \\[auditlog_probe\\.cpp:[0-9]+\\] :: ";
    const std::string first = recordText(log, head + "Disk space is low on /scratch\n");
    EXPECT_FALSE(first.empty()) << log;
    const std::string second = recordText(log, head + "Größenprüfung");
    const std::vector<std::string> wrapped = lines(second);
    ASSERT_EQ(wrapped.size(), 10u) << second; // 870 characters: 8 full lines and 70, then the empty line
    std::string joined = wrapped[0].substr(wrapped[0].rfind(" :: ") + 4);
    EXPECT_EQ(codePoints(joined), 100u);
    for (size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(codePoints(wrapped[i]), i < 8 ? 100u : 70u) << i;
        joined += wrapped[i];
    }
    EXPECT_EQ(joined, warning);

    const std::vector<std::string> syslog = lines(run.sections.at("syslog"));
    ASSERT_EQ(syslog.size(), 1u) << run.sections.at("syslog");
    EXPECT_TRUE(std::regex_match(syslog[0], std::regex(kSyslogHead + "Firmware X Installation Success"))) << syslog[0];

    const Json::Value hl = healthLog(run);
    EXPECT_EQ(hl["classes"]["KRT"].asInt(), 1) << hl;
    EXPECT_EQ(hl["feeders"].size(), 0u) << "the feeder is unregistered at the end";
    const Json::Value& descriptor = hl["descriptors"][0];
    EXPECT_EQ(descriptor["kind"].asString(), "code");
    EXPECT_EQ(descriptor["flags"].asInt(), 0x84);
    EXPECT_EQ(descriptor["class"].asInt(), 1);
    EXPECT_EQ(descriptor["code"].asInt(), 2);
    EXPECT_EQ(descriptor["severity"].asInt(), 3);
    EXPECT_EQ(descriptor["byte6"].asInt(), 1);
    EXPECT_EQ(descriptor["name"].asString(), "KRT Information Logs");

    const Json::Value& records = hl["records"];
    ASSERT_EQ(records.size(), 4u) << hl;
    for (const Json::Value& record : records) {
        EXPECT_EQ(record["feeder"].asString(), "KRT");
        EXPECT_EQ(record["handle"], records[0]["handle"]);
        EXPECT_LE(record["size"].asUInt(), 976u);
    }
    EXPECT_EQ(records[0]["code"].asInt(), 2); // information event of the installation
    EXPECT_EQ(field(records[0], 0), kGuid);
    EXPECT_EQ(field(records[0], 1), "Firmware X Installation Success");
    EXPECT_EQ(records[1]["code"].asInt(), 1); // the installation record
    EXPECT_EQ(flags(records[1]), "0,3");
    EXPECT_EQ(field(records[1], 1), kGuid);
    EXPECT_EQ(field(records[1], 2), "Installed firmware X version 1.2");
    // The flush: the service buffer of an on-demand run, in two pieces cut
    // at a character, together exactly what the log file holds.
    EXPECT_EQ(records[2]["code"].asInt(), 6);
    EXPECT_EQ(records[3]["code"].asInt(), 6);
    EXPECT_EQ(flags(records[2]), "0,1");
    EXPECT_EQ(flags(records[3]), "0,3");
    EXPECT_EQ(field(records[2], 2) + field(records[3], 2), versionHeader() + first + second);
}

// On a management processor that secures its channels: health-log requests
// stay in clear on the secured channel, also once it was opened anew.
TEST(AuditLogInHost, AfterAManagementProcessorResetTheNextEventRegistersAgain)
{
    const HostRun run = inHost("true",
                               "--service info7 'Service started' install 'Firmware X' 1 'first install' mpreset "
                               "install 'Firmware Y' -3 'second install' show flush",
                               "krtservice_1.log", 2, KRT_SOURCE_DIR "/tests/e2e/auditlog/secured.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const Json::Value named = e2e::parseJson(run.sections.at("counters"))["counters"]["named"];
    EXPECT_GE(named["security.key_agreements_ecdhe"].asInt(), 2) << "secured again after the reset";

    const std::vector<std::string> syslog = lines(run.sections.at("syslog"));
    ASSERT_EQ(syslog.size(), 2u) << run.sections.at("syslog");
    EXPECT_TRUE(
        std::regex_match(syslog[0], std::regex(kSyslogHead + "Firmware X Installation Success, Reboot Required")));
    EXPECT_TRUE(std::regex_match(syslog[1], std::regex(kSyslogHead + "Firmware Y Installation Failed")));

    // Registered anew once: one feeder, of the tool's class and record size.
    const Json::Value live = healthLog(run, "live");
    ASSERT_EQ(live["feeders"].size(), 1u) << live;
    const Json::Value& feeder = live["feeders"][0];
    EXPECT_EQ(feeder["name"].asString(), "KRT");
    EXPECT_EQ(feeder["class"].asInt(), 1);
    EXPECT_EQ(feeder["flags"].asUInt(), 0x2000000u);
    EXPECT_EQ(feeder["record_size"].asUInt(), 976u);

    const Json::Value hl = healthLog(run);
    EXPECT_EQ(hl["resets"].asInt(), 1);
    const Json::Value& records = hl["records"];
    ASSERT_EQ(records.size(), 5u) << hl;
    const Json::Value before = records[0]["handle"];
    EXPECT_EQ(records[1]["handle"], before);
    EXPECT_NE(records[2]["handle"], before);
    for (unsigned i = 2; i < 5; ++i)
        EXPECT_EQ(records[i]["handle"], feeder["handle"]) << i;
    EXPECT_EQ(records[0]["code"].asInt(), 3); // reboot required: a warning
    EXPECT_EQ(field(records[0], 1), "Firmware X Installation Success, Reboot Required");
    EXPECT_EQ(field(records[1], 2), "first install");
    EXPECT_EQ(records[2]["code"].asInt(), 4); // failed: critical
    EXPECT_EQ(field(records[2], 1), "Firmware Y Installation Failed");
    EXPECT_EQ(records[3]["code"].asInt(), 1);
    EXPECT_EQ(field(records[3], 2), "second install");
    // Service mode: the service code type.
    EXPECT_EQ(records[4]["code"].asInt(), 7);
    const std::string serviceLog = field(records[4], 2);
    EXPECT_EQ(serviceLog.rfind(versionHeader(), 0), 0u);
    EXPECT_NE(serviceLog.find(":: Service started\n\n"), std::string::npos) << serviceLog;
}

// The channel cannot be opened: the audit log comes up not ready, the event
// reaches syslog only. Once the channel is back a flush registers and sends
// the kept records; after a reset a flush registers again by itself.
TEST(AuditLogInHost, FlushesRegisterAgainAfterAFailedStartAndAfterAReset)
{
    const HostRun run = inHost("true",
                               "noopen warn 'before' event 1 'while closed' open flush "
                               "mpreset warn 'after reset' flush",
                               "krt_1.log", 1);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& log = run.sections.at("log");
    EXPECT_NE(log.find(":: ZKKRT Allocation class Failed\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":: Log to Davoravi failed\n"), std::string::npos) << log;
    const std::vector<std::string> syslog = lines(run.sections.at("syslog"));
    ASSERT_EQ(syslog.size(), 1u) << run.sections.at("syslog");
    EXPECT_TRUE(std::regex_match(syslog[0], std::regex(kSyslogHead + "while closed")));

    const Json::Value hl = healthLog(run);
    const Json::Value& records = hl["records"];
    ASSERT_EQ(records.size(), 2u) << hl;
    EXPECT_EQ(records[0]["code"].asInt(), 6);
    const std::string first = field(records[0], 2);
    EXPECT_NE(first.find(":: before\n\n"), std::string::npos) << first;
    EXPECT_NE(first.find(":: Log to Davoravi failed\n\n"), std::string::npos) << first;
    EXPECT_EQ(records[1]["code"].asInt(), 6);
    EXPECT_NE(records[1]["handle"], records[0]["handle"]);
    const std::string second = field(records[1], 2);
    EXPECT_EQ(second.rfind(versionHeader(), 0), 0u) << second;
    EXPECT_NE(second.find(":: after reset\n\n"), std::string::npos) << second;
    EXPECT_EQ(second.find(":: before\n"), std::string::npos) << "sent once";
    EXPECT_EQ(hl["feeders"].size(), 0u);
}

} // namespace
