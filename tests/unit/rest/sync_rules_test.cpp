// The rules of the synchronisation with the appliance that need no
// management processor: the installation options of an install type and
// force flag, and the guards that compare a fresh read of the appliance's
// request with the cached one.
#include "coperatingsystemsettingsns.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "privatetmp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// A record of the page holding JSON ("" leaves it empty).
COperatingSystemSettingsNS osRecord(const std::string& json)
{
    COperatingSystemSettingsNS record;
    if (!json.empty()) {
        const QSharedPointer<CHIntent> parsed = CHIntent::toHIntentFromJson(QString::fromStdString(json));
        if (parsed)
            static_cast<CHIntent&>(record) = *parsed;
    }
    return record;
}

std::string optionsText(const CHIntent& options)
{
    std::string text;
    for (const char* name : {"Rewrite", "Downgrade", "FirmwareOnly", "SoftwareOnly"}) {
        bool ok = false;
        const bool value = options.gb(QString::fromLatin1(name), ok);
        text += !ok ? '?' : value ? '1' : '0';
    }
    return text;
}

} // namespace

TEST(InstallOptions, ForceFlagAndInstallTypeGiveTheFourOptions)
{
    CRISAdapter adapter(QStringLiteral("/opt/krt/bin"), false, true);
    CRISInterface ris(adapter, false);
    struct Row
    {
        const char* request;
        const char* options; // Rewrite, Downgrade, FirmwareOnly, SoftwareOnly
    };
    const Row rows[] = {
        {R"({"ForceInstall": true, "InstallType": "FirmwareOnly"})", "1110"},
        {R"({"ForceInstall": true, "InstallType": "firmwareonlyoffline"})", "1110"},
        {R"({"ForceInstall": true, "InstallType": "FirmwareAndOSDrivers"})", "1111"},
        {R"({"ForceInstall": true, "InstallType": "Baseline"})", "0000"},
        {R"({"ForceInstall": true})", "0000"},
        {R"({"ForceInstall": false, "InstallType": "FIRMWAREONLY"})", "0010"},
        {R"({"InstallType": "FirmwareOnlyOffline"})", "0010"},
        {R"({"ForceInstall": false, "InstallType": "FirmwareAndOSDrivers"})", "0000"},
        {R"({"InstallType": "Baseline"})", "0000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        COperatingSystemSettingsNS os = osRecord(r.request);
        QSharedPointer<CHIntent> options(new CHIntent());
        options->amm(QStringLiteral("Rewrite"), true); // every option starts false
        EXPECT_EQ(ris.setInstallForceType(os, options), 0);
        EXPECT_EQ(optionsText(*options), r.options);
        EXPECT_EQ(options->getMemberList(), (QStringList{"Rewrite", "Downgrade", "FirmwareOnly", "SoftwareOnly"}));
    }
}

TEST(StateGuards, AChangeIsSeenAndOnlyAKnownRequestOrAStateUnderWayIsOverwritten)
{
    struct Row
    {
        const char* fresh;
        const char* cached;
        int compared; // 0 equal, 1 different, -1 cannot be compared
        bool overwrite;
    };
    const Row rows[] = {
        {R"({"InstallState": {"State": "Staged"}})", R"({"InstallState": {"State": "staged"}})", 0, true},
        {R"({"InstallState": {"State": "Pending"}})", R"({"InstallState": {"State": "Staged"}})", 1, false},
        {R"({"InstallState": {"State": "pending"}})", R"({"InstallState": {"State": "PENDING"}})", 0, true},
        {R"({"InstallState": {"State": "Pending"}})", R"({"Name": "first request"})", -1, false},
        {R"({"InstallState": {"State": "Uninitialized"}})", R"({"InstallState": {"State": "Uninitialized"}})", 0,
         false},
        {R"({"InstallState": {"State": "uninitialized"}})", R"({"InstallState": {"State": "Installing"}})", 1, false},
        {R"({"InstallState": {"State": "Installing"}})", R"({"InstallState": {"MessageID": "x"}})", 1, true},
        {R"({"InstallState": {"MessageID": "x"}})", R"({"InstallState": {"MessageID": "x"}})", -1, false},
        {R"({"Name": "no request"})", R"({"InstallState": {"State": "Staged"}})", -1, false},
        {R"({"Name": "no request"})", "", -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fresh) + " over " + r.cached);
        COperatingSystemSettingsNS fresh = osRecord(r.fresh);
        COperatingSystemSettingsNS cached = osRecord(r.cached);
        EXPECT_EQ(CRISInterface::compareOSSettingsNSState(fresh, cached), r.compared);
        EXPECT_EQ(CRISInterface::isOverWriteOSSettingsNSState(fresh, cached), r.overwrite);
    }
}
