// The ISO and floppy mounter inside the stand-in host, against vsksim's
// virtual media and the host hook: each behaviour of the host after an
// insert (its own folder, the virtual DVD-ROM drive mounted here, a foreign
// drive, nothing), two new folders, a busy management processor, a listing
// that fails before the insert, and the floppy among USB folders.
// The waits pass on the moved clock at the host's pace: the host notices a
// virtual medium in real time.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kHere = kSource + "/tests/e2e/baseline";
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kProbe = MOUNTER_PROBE_PATH;
const std::string kImage = "http://media.example/isos/bp-2026.iso";
const std::string kMountPoint = "/media/zkkrtvmediaiso";

// Every script starts with the helpers of vmedia.sh, P the probe, I the
// image, S the stand-ins' state folder.
const std::string kPrelude =
    "set -e; . " + kHere + "/vmedia.sh; mkdir -p /opt/krt/bin; P=" + kProbe + "; I=" + kImage + "; S=/run/devhost; ";

const std::string kRecord = "record: ";

// The probe's log records ("record: TYPE MESSAGE" lines) are kept apart
// from the sections.
struct MountRun
{
    e2e::Outcome outcome;
    std::map<std::string, std::string> sections;
    bool has(const std::string& line) const { return e2e::has(outcome, line); }
    bool hasRecord(const std::string& record) const { return has(kRecord + record); }
    std::string section(const std::string& name) const
    {
        const auto it = sections.find(name);
        return it == sections.end() ? "(none)" : it->second;
    }
};

MountRun inHost(const std::string& scenario, const std::string& script)
{
    MountRun run;
    run.outcome = e2e::enter(
        {"--seed", kSeed, "--clock-scale", e2e::kHostPaceClockScale, "--", "/bin/sh", "-c", kPrelude + script},
        {"KRT_HOST_SCENARIO=" + kHere + "/scenarios/" + scenario});
    std::string withoutRecords;
    for (const std::string& line : e2e::lines(run.outcome.output)) {
        if (line.compare(0, kRecord.size(), kRecord) != 0)
            withoutRecords += line + "\n";
    }
    run.sections = e2e::sections(withoutRecords);
    return run;
}

// A probe step that runs LINE with the helpers at hand; LINE holds no '.
std::string sh(const std::string& line)
{
    return " sh '. " + kHere + "/vmedia.sh; S=/run/devhost; " + line + "'";
}

TEST(MounterMustShow, TheVirtualDriveIsMountedHereAndDisMountUnmountsAndEjects)
{
    const MountRun run = inHost(
        "drive.host",
        "$P mount $I DVD" + sh("echo @@mounted; ls " + kMountPoint + "; echo @@mount calls; cat $S/calls/mount")
            + sh("echo @@dismount") + " dismount DVD"
            + sh("echo @@dismounted; test -e " + kMountPoint
                 + " || echo folder-gone; vm_state $VM_DVD; "
                   "echo @@umount calls; cat $S/calls/umount; echo @@vskrest calls; grep -o rawpatch $S/calls/vskrest")
            + sh("echo @@again") + " dismount DVD" + sh("echo @@umount calls again; cat $S/calls/umount"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=0 path=" + kMountPoint + " waits=15000,5000")) << run.outcome.output;
    EXPECT_EQ(run.section("mounted"), "bp-2026.01.0.xml\n");
    EXPECT_NE(("\n" + run.section("mount calls")).find("\n/dev/sr0\t" + kMountPoint + "\n"), std::string::npos)
        << run.section("mount calls");
    EXPECT_EQ(run.section("dismount"), "dismount=0\n");
    EXPECT_EQ(run.section("dismounted"), "folder-gone\nimage=null inserted=false\n");
    EXPECT_EQ(run.section("umount calls"), kMountPoint + "\n");
    EXPECT_EQ(run.section("vskrest calls"), "rawpatch\n") << "the eject goes through the tool";
    // The mounter stays "mounted locally": the second disMount unmounts again.
    EXPECT_EQ(run.section("again"), "dismount=0\n");
    EXPECT_EQ(run.section("umount calls again"), kMountPoint + "\n" + kMountPoint + "\n");
    EXPECT_TRUE(run.hasRecord("INFO Mounted /dev/sr0 at " + kMountPoint + " successfully")) << run.outcome.output;
}

TEST(MounterMustShow, TheHostsOwnFolderIsTheAnswerAndDisMountOnlyEjects)
{
    const MountRun run = inHost("auto.host", "$P mount $I DVD" + sh("echo @@mounted; ls /vmfs/volumes/bp-2026")
                                                 + sh("echo @@dismount") + " dismount DVD"
                                                 + sh("echo @@dismounted; vm_wait 2; vm_state $VM_DVD; "
                                                      "test -e /vmfs/volumes/bp-2026 || echo host-folder-gone; "
                                                      "test -e $S/calls/umount || echo no-umount"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=0 path=/vmfs/volumes/bp-2026 waits=15000")) << run.outcome.output;
    EXPECT_EQ(run.section("mounted"), "bp-2026.01.0.xml\n");
    EXPECT_EQ(run.section("dismount"), "dismount=0\n");
    EXPECT_EQ(run.section("dismounted"), "image=null inserted=false\nhost-folder-gone\nno-umount\n");
}

// Failures after the insert: a foreign drive leaves the medium inserted,
// nothing new ejects it.
TEST(Mounter, ADriveOfAnotherVendorFailsAndLeavesTheMediumInserted)
{
    const MountRun run = inHost("foreign-drive.host", "$P mount $I DVD" + sh("echo @@after; vm_state $VM_DVD"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=1 path=sr1 waits=15000")) << run.outcome.output;
    EXPECT_EQ(run.section("after"), "image=\"" + kImage + "\" inserted=true\n");
    EXPECT_TRUE(run.hasRecord("INFO Device sr1 is not an Vsk virtual device")) << run.outcome.output;
}

TEST(Mounter, NothingNewOnTheHostFailsAndEjects)
{
    const MountRun run = inHost("none.host", "$P mount $I DVD" + sh("echo @@after; vm_state $VM_DVD"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=1 path= waits=15000")) << run.outcome.output;
    EXPECT_EQ(run.section("after"), "image=null inserted=false\n");
    EXPECT_TRUE(run.hasRecord("INFO No new Virtual DVD-ROM devices are created")) << run.outcome.output;
}

// A second folder appears after the host's own: the later one wins.
TEST(Mounter, OfTwoNewMountPointsTheLaterOneWins)
{
    const MountRun run = inHost("auto.host", "(vm_wait 1; mkdir -p /vmfs/volumes/zz-second; "
                                             "/bin/mount -t tmpfs second /vmfs/volumes/zz-second) & "
                                             "$P mount $I DVD");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=0 path=/vmfs/volumes/zz-second waits=15000")) << run.outcome.output;
}

TEST(Mounter, BusyVirtualMediaGive28AtOnceAndNothingIsEjected)
{
    const std::string busy =
        R"({"cmd":"fault","name":"redfish_status","status":400,"count":1,"method":"PATCH",)"
        R"("path":"/redfish/v1/Managers/1/VirtualMedia/2/",)"
        R"("body":"{\"error\":{\"message\":\"Maximum number of connections are already established\"}}"})";
    const MountRun run = inHost("drive.host", "vsksimctl --quiet '" + busy
                                                  + "'; $P mount $I DVD; echo @@after; "
                                                    "vm_state $VM_DVD; test -e $S/calls/vskrest || echo no-eject; "
                                                    "test -e $VM_LOG || echo host-untouched");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=28 path= waits=")) << run.outcome.output;
    EXPECT_TRUE(run.hasRecord("ERROR Vsk Virtual Media is busy")) << run.outcome.output;
    EXPECT_EQ(run.section("after"), "image=null inserted=false\nno-eject\nhost-untouched\n");
}

// The host's listing cannot be run before the insert (no mount program on
// PATH yet); after it, it shows the host's folder and a later unrelated
// one, which must not pass for the medium.
TEST(Mounter, AListingThatFailsBeforeTheInsertFailsTheMountAndEjects)
{
    const MountRun run = inHost("auto.host", "mkdir /tmp/late; (vm_wait 1; ln -s /bin/mount /tmp/late/mount; "
                                             "mkdir -p /tmp/unrelated; /bin/mount -t tmpfs unrelated /tmp/unrelated) & "
                                             "PATH=/tmp/late $P mount $I DVD; echo @@after; vm_state $VM_DVD");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(run.has("mount=1 path= waits=15000")) << run.outcome.output;
    EXPECT_TRUE(run.hasRecord("INFO Failed to execute mount command")) << run.outcome.output;
    EXPECT_EQ(run.section("after"), "image=null inserted=false\n");
}

// The floppy lookup runs mount itself: no capture file in the working
// directory.
TEST(MounterFloppy, TheFirstUsbFolderHoldingTheFileIsFoundAndNoUsbFolderGivesNothing)
{
    const MountRun usb = inHost("floppy.host", "mkdir /tmp/work; cd /tmp/work; $P usb floppy installset.json "
                                               "floppy nothing.json; echo @@work; ls -A /tmp/work");
    ASSERT_EQ(usb.outcome.status, 0) << usb.outcome.output;
    EXPECT_TRUE(usb.has("usb=/vmfs/volumes/stick1 /vmfs/volumes/stick2")) << usb.outcome.output;
    EXPECT_TRUE(usb.has("floppy=1 path=/vmfs/volumes/stick2")) << usb.outcome.output;
    EXPECT_TRUE(usb.has("floppy=1 path=")) << usb.outcome.output;
    EXPECT_EQ(usb.section("work").find("output.txt"), std::string::npos) << usb.section("work");

    const MountRun none = inHost("drive.host", "$P floppy installset.json");
    ASSERT_EQ(none.outcome.status, 0) << none.outcome.output;
    EXPECT_TRUE(none.has("floppy=0 path=")) << none.outcome.output;
    EXPECT_TRUE(none.hasRecord("INFO No mount points available for usb")) << none.outcome.output;
}

} // namespace
