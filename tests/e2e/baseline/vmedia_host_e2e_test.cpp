// The host side of virtual media in the stand-in host: after a PATCH of a
// virtual-media image, vsksim's host hook shows the medium as the scenario
// says (a volume the host mounted, a virtual or foreign DVD-ROM drive, or
// nothing) and an eject takes it away; USB folders, the floppy and the
// offline boot folder are read-only.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kHere = kSource + "/tests/e2e/baseline";
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kImage = "http://media.example/isos/bp-2026.iso";

struct HostRun
{
    e2e::Outcome outcome;
    std::map<std::string, std::string> sections;
};

// Runs SCRIPT in a stand-in host laid out from the scenario, with the
// helpers of vmedia.sh.
HostRun inHost(const std::string& scenario, const std::string& script)
{
    HostRun run;
    run.outcome = e2e::enter({"--seed", kSeed, "--", "/bin/sh", "-c", "set -e; . " + kHere + "/vmedia.sh; " + script},
                             {"KRT_HOST_SCENARIO=" + kHere + "/scenarios/" + scenario});
    run.sections = e2e::sections(run.outcome.output);
    return run;
}

TEST(VmediaHost, EachDvdBehaviourShowsTheMediumUntilTheEject)
{
    const struct
    {
        std::string scenario, inserted, ejected, log;
    } rows[] = {
        {"auto.host", "drives=\nvolume /vmfs/volumes/bp-2026 ro\nin bp-2026=bp-2026.01.0.xml \n", "drives=\n",
         "insert dvd bp-2026.iso /vmfs/volumes/bp-2026\neject dvd\n"},
        {"drive.host", "drives=sr0\nblock sr0=Vsk/Virtual DVD-ROM\nmedia sr0=bp-2026.01.0.xml \n", "drives=\n",
         "insert dvd bp-2026.iso sr0\neject dvd\n"},
        {"foreign-drive.host",
         "drives=sr1 sr0\nblock sr0=HL-DT-ST/DVDRAM GUD1N\nblock sr1=Generic/Virtual DVD-ROM\n"
         "media sr1=bp-2026.01.0.xml \n",
         "drives=sr0\nblock sr0=HL-DT-ST/DVDRAM GUD1N\n", "insert dvd bp-2026.iso sr1\neject dvd\n"},
        {"none.host", "drives=\n", "drives=\n", "insert dvd bp-2026.iso none\neject dvd\n"},
    };
    for (const auto& row : rows) {
        const HostRun run = inHost(row.scenario, "vm_patch $VM_DVD " + kImage
                                                     + "; vm_wait 1; echo @@inserted; vm_show; "
                                                       "vm_patch $VM_DVD null; vm_wait 2; echo @@ejected; vm_show; "
                                                       "echo @@log; cat $VM_LOG");
        ASSERT_EQ(run.outcome.status, 0) << row.scenario << "\n" << run.outcome.output;
        EXPECT_EQ(run.sections.at("inserted"), row.inserted) << row.scenario;
        EXPECT_EQ(run.sections.at("ejected"), row.ejected) << row.scenario;
        EXPECT_EQ(run.sections.at("log"), row.log) << row.scenario;
    }
}

// The next image undoes the last one; an image without a fixture shows
// nothing; the host notices only after the delay set in vsksim; the mount
// stand-in binds the medium read-only.
TEST(VmediaHost, TheHostNoticesLateFollowsTheNextImageAndMountsMediaReadOnly)
{
    const HostRun run =
        inHost("drive.host",
               "vsksimctl --quiet '{\"cmd\":\"redfish\",\"set\":{\"vmedia_hook_delay_ms\":1500}}'; "
               "vm_patch $VM_DVD "
                   + kImage
                   + "; echo @@early; cat $VM_LOG 2>/dev/null || true; vm_wait 1; "
                     "echo @@inserted; vm_show; mkdir -p /media/t; mount /dev/sr0 /media/t; "
                     "touch /media/t/x 2>/dev/null || echo medium-read-only; umount /media/t; "
                     "vm_patch $VM_DVD http://media.example/isos/other.iso; vm_wait 2; echo @@replaced; vm_show; "
                     "echo @@log; cat $VM_LOG");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_EQ(run.sections.at("early"), "") << "the host noticed before the delay";
    EXPECT_EQ(run.sections.at("inserted"), "drives=sr0\nblock sr0=Vsk/Virtual DVD-ROM\nmedia sr0=bp-2026.01.0.xml \n"
                                           "medium-read-only\n");
    EXPECT_EQ(run.sections.at("replaced"), "drives=\n");
    EXPECT_EQ(run.sections.at("log"), "insert dvd bp-2026.iso sr0\ninsert dvd other.iso none\n");
}

TEST(VmediaHost, UsbFoldersTheFloppyAndTheOfflineBootAreReadOnly)
{
    const HostRun run =
        inHost("floppy.host", "usb() { mount | grep usb | cut -d ' ' -f3; }; echo @@before; usb; "
                              "vm_patch $VM_FLOPPY http://media.example/cfg.img; vm_wait 1; echo @@inserted; usb; "
                              "ls /vmfs/volumes/usb-floppy0 /vmfs/volumes/stick2 /mnt/boot; echo @@writes; "
                              "for d in /vmfs/volumes/stick1 /vmfs/volumes/usb-floppy0 /mnt/boot; do "
                              "touch $d/x 2>/dev/null && echo \"$d writable\" || echo \"$d read-only\"; done; "
                              "vm_patch $VM_FLOPPY null; vm_wait 2; echo @@ejected; usb; "
                              "test -e /vmfs/volumes/usb-floppy0 || echo floppy-folder-gone");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_EQ(run.sections.at("before"), "/vmfs/volumes/stick1\n/vmfs/volumes/stick2\n");
    EXPECT_EQ(run.sections.at("inserted"), "/vmfs/volumes/stick1\n/vmfs/volumes/stick2\n"
                                           "/vmfs/volumes/usb-floppy0\n/mnt/boot:\nbp-2026.01.0.xml\n\n"
                                           "/vmfs/volumes/stick2:\ninstallset.json\n\n"
                                           "/vmfs/volumes/usb-floppy0:\ninstallset.json\n");
    EXPECT_EQ(run.sections.at("writes"), "/vmfs/volumes/stick1 read-only\n/vmfs/volumes/usb-floppy0 read-only\n"
                                         "/mnt/boot read-only\n");
    EXPECT_EQ(run.sections.at("ejected"), "/vmfs/volumes/stick1\n/vmfs/volumes/stick2\nfloppy-folder-gone\n");
}

} // namespace
