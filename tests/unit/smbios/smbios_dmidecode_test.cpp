// The reader against Debian's dmidecode: on the committed images (through a
// dump file) and on this machine's own table, for the texts both report.

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include <functional>

#include "smbios_image.h"

using namespace smbios_test;
using zksrv::SMBIOS;

namespace {

const char MachineTable[] = "/sys/firmware/dmi/tables/DMI";
const char MachineEntryPoint[] = "/sys/firmware/dmi/tables/smbios_entry_point";

struct Output
{
    int status;
    std::string text;
};

// Runs the command through the shell, so quoting follows shell rules, and throws away its error
// output. The status is -1 when the pipe can't be opened or the process ends by a signal;
// otherwise it is the exit code, which the shell sets to 127 for a command it can't find.
Output Run(const std::string& command)
{
    Output out{-1, ""};
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got;
    // Reading goes on to the end of the output before pclose, since closing early could end the
    // command with a broken pipe and spoil its status.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.text.append(buffer, got);
    int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Control characters shown as dmidecode shows them, trailing blanks dropped,
// and every way of saying "no text" made one.
std::string Normal(std::string text)
{
    // This step runs before the blanks are trimmed, so a trailing tab becomes a dot and stays,
    // while a trailing space goes.
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127)
            c = '.';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Tested after the trimming, so a text of blanks alone counts as no text too. The "<null>"
    // that Str gives for a null pointer is not in this list and would show up as a mismatch.
    if (text.empty() || text == "<BAD INDEX>" || text == "<OUT OF SPEC>")
        return "Not Specified";
    return text;
}

std::string FirstLine(const std::string& text)
{
    // Without a newline find gives npos and the whole text is kept; empty output stays empty. With
    // two records of one type dmidecode can print a line for each, and the reader's getters answer
    // from the first.
    return text.substr(0, text.find('\n'));
}

// to_string widens the bytes to int, so they print as numbers without padding: 2 and 8 give "2.8",
// not "2.08".
std::string Revision(uint8_t major, uint8_t minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// The UUID as dmidecode writes it; from SMBIOS 2.6 on the first three fields
// are little-endian.
std::string Uuid(const unsigned char* p, bool swapped)
{
    // The flag picks the row: row 1 reverses bytes 0-3, 4-5 and 6-7 and leaves the last eight
    // alone. Bytes 35 37 33 30 39 36 43 5a then start the text as 30333735-3639-5a43.
    static const int order[2][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                     {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15}};
    std::string out;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        // Dashes go in before output bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        snprintf(hex, sizeof hex, "%02x", p[order[swapped][i]]);
        out += hex;
    }
    return out;
}

// True for sixteen bytes of 00 or sixteen of FF. For these dmidecode prints words in place of
// digits, so Compare leaves them out.
bool UuidIsUnset(const unsigned char* p)
{
    bool zeros = true, ones = true;
    for (int i = 0; i < 16; ++i) {
        zeros = zeros && p[i] == 0;
        ones = ones && p[i] == 0xFF;
    }
    return zeros || ones;
}

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. Uuid already writes lower case, so only dmidecode's answer goes
    // through here.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Pairs the word given to dmidecode's -s option with the getter that should yield the same text.
struct Keyword
{
    const char* name;
    std::function<std::string(SMBIOS&)> text;
};

// Built once, on the first call. Its size is also the least number of comparisons the tests
// accept, so a new row raises that bound by itself. Here bios-version is set against GetRomFamily
// ("U46" in smbios.bin), not against GetRomVersionString ("2.10" there).
const std::vector<Keyword>& Keywords()
{
    static const std::vector<Keyword> keywords = {
        {"bios-vendor", [](SMBIOS& s) { return Str(s.GetRomVendor()); }},
        {"bios-version", [](SMBIOS& s) { return Str(s.GetRomFamily()); }},
        {"bios-release-date", [](SMBIOS& s) { return Str(s.GetRomDate()); }},
        {"system-manufacturer", [](SMBIOS& s) { return Str(s.GetSystemManufacturer()); }},
        {"system-product-name", [](SMBIOS& s) { return Str(s.GetSystemProductName()); }},
        {"system-version", [](SMBIOS& s) { return Str(s.GetSystemVersionString()); }},
        {"system-serial-number", [](SMBIOS& s) { return Str(s.GetSystemSerialNumber()); }},
        {"system-sku-number", [](SMBIOS& s) { return Str(s.GetSystemSKU()); }},
        {"system-family", [](SMBIOS& s) { return Str(s.GetSystemFamily()); }},
        {"baseboard-manufacturer", [](SMBIOS& s) { return Str(s.GetBaseBoardManufacturer()); }},
        {"baseboard-product-name", [](SMBIOS& s) { return Str(s.GetBaseBoardProduct()); }},
        {"baseboard-version", [](SMBIOS& s) { return Str(s.GetBaseBoardVersionString()); }},
        {"baseboard-serial-number", [](SMBIOS& s) { return Str(s.GetBaseBoardSerialNumber()); }},
        {"chassis-manufacturer", [](SMBIOS& s) { return Str(s.GetChassisManufacturer()); }},
        {"chassis-serial-number", [](SMBIOS& s) { return Str(s.GetChassisSerialNumber()); }},
        {"chassis-asset-tag", [](SMBIOS& s) { return Str(s.GetChassisAssetTag()); }},
    };
    return keywords;
}

// Holds the number of checks made and one line for each difference; an empty text means that both
// sides agreed. The count shows that an empty text did not come from checking nothing.
struct Comparison
{
    int compared = 0;
    std::string mismatches;
};

// dmidecode's answer for one keyword, through the given options.
std::string Ask(const std::string& options, const char* keyword)
{
    // Empty options leave two blanks in a row, which the shell treats as one, and dmidecode then
    // reads this machine's own table.
    Output out = Run("dmidecode " + options + " -s " + keyword);
    // These are EXPECT and not ASSERT because gtest's ASSERT macros can't be used in a function
    // that returns a value. After a failure the comparison goes on with whatever text came back.
    EXPECT_NE(out.status, 127) << "dmidecode is not installed (Debian package dmidecode)";
    EXPECT_EQ(out.status, 0) << "dmidecode " << options << " -s " << keyword;
    return FirstLine(out.text);
}

Comparison Compare(SMBIOS& reader, const std::string& options, bool uuidSwapped)
{
    Comparison result;
    // Differences are collected instead of failing at once, so a single run reports them together.
    auto check = [&](const char* keyword, const std::string& ours, const std::string& theirs) {
        ++result.compared;
        if (ours != theirs)
            result.mismatches += std::string(keyword) + ": reader [" + ours + "], dmidecode [" + theirs + "]\n";
    };
    // Both sides go through Normal, so an empty text from the reader equals dmidecode's "Not
    // Specified".
    for (const Keyword& k : Keywords())
        check(k.name, Normal(k.text(reader)), Normal(Ask(options, k.name)));

    // Numbers dmidecode prints only for records that hold them, and not for 255.
    auto revision = [&](const char* keyword, uint8_t major, uint8_t minor) {
        std::string theirs = Ask(options, keyword);
        // A skipped revision is not counted, which is why the tests ask for at least as many
        // comparisons as there are keywords. The duplicate type 0 image has a major release of
        // 255, so its BIOS revision is left out here.
        if (!theirs.empty() && major != 0xFF && minor != 0xFF)
            check(keyword, Revision(major, minor), theirs);
    };
    revision("bios-revision", reader.GetRomMajorVersion(), reader.GetRomMinorVersion());
    revision("firmware-revision", reader.GetEcMajorVersion(), reader.GetEcMinorVersion());
    const unsigned char* uuid = reader.GetSystemUUID();
    // The first test compares pointers: without a UUID the reader returns its shared EmptyGUID
    // object. The second catches a record that is present but holds an unset value.
    if (uuid != SMBIOS::EmptyGUID && !UuidIsUnset(uuid))
        check("system-uuid", Uuid(uuid, uuidSwapped), Lower(Ask(options, "system-uuid")));
    return result;
}

// Gives the byte that brings the sum of the range to 0 modulo 256: a sum of 0xF0 yields 0x10. The
// checksum's own place in the range must be zero before the call, or its old value is counted.
uint8_t Checksum(const uint8_t* data, size_t length)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return static_cast<uint8_t>(-sum);
}

// dmidecode's dump format: the entry point at 0 naming the table at 32.
std::vector<uint8_t> DumpOf(const std::vector<uint8_t>& image)
{
    // The image must hold at least the 31 bytes of an entry point, as nothing here checks its
    // length.
    std::vector<uint8_t> dump(image.begin(), image.begin() + 31);
    // Bytes 24 to 27 are the table's address, lowest byte first, so 32, 0, 0, 0 reads as 32.
    dump[24] = 32;
    dump[25] = dump[26] = dump[27] = 0;
    // The inner checksum covers bytes 16 to 30 and comes first, because the outer one covers bytes
    // 0 to 30 and so includes it. In the other order the outer sum would be out of date.
    dump[21] = 0;
    dump[21] = Checksum(&dump[16], 15);
    dump[4] = 0;
    dump[4] = Checksum(&dump[0], 31);
    // One filler byte moves the table from offset 31 to 32, where the address set above points.
    dump.push_back(0);
    dump.insert(dump.end(), image.begin() + 31, image.end());
    return dump;
}

class Dmidecode : public ::testing::TestWithParam<const char*>
{};

TEST_P(Dmidecode, ReportsTheSameTextsForTheImage)
{
    ImageReader reader(FixturePath(GetParam()));
    ASSERT_TRUE(reader.IsValid());
    TempImage dump(DumpOf(ReadFile(FixturePath(GetParam()))));
    // The reader gets the image as committed and dmidecode the converted dump. The dump's path
    // goes into the shell command without quotes, which works because TempImage's names hold no
    // blanks.
    Comparison result = Compare(reader, "--from-dump " + dump.Path(), true);
    EXPECT_EQ(result.mismatches, "");
    EXPECT_GE(result.compared, static_cast<int>(Keywords().size()));
}

INSTANTIATE_TEST_SUITE_P(Images, Dmidecode,
                         ::testing::Values("smbios.bin", "smbios-dup-type0.bin", "smbios-empty-strings.bin",
                                           "smbios-fallback.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // A gtest parameter name may hold only letters, digits and
                             // underscores, so "smbios-dup-type0.bin" becomes "smbios_dup_type0".
                             std::string out;
                             for (const char* c = info.param; *c && *c != '.'; ++c)
                                 out += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return out;
                         });

TEST(DmidecodeOnThisMachine, ReportsTheSameTextsForTheMachinesTable)
{
    // Both files are tried before anything is read, since ReadFile would throw on an unreadable
    // one and fail the test instead of skipping it.
    for (const char* path : {MachineEntryPoint, MachineTable}) {
        FILE* file = fopen(path, "rb");
        if (!file)
            GTEST_SKIP() << "this machine's SMBIOS table is not readable (" << path << ": " << strerror(errno)
                         << "), so the reader is not checked against a table no one here wrote";
        fclose(file);
    }
    std::vector<uint8_t> entry = ReadFile(MachineEntryPoint);
    std::vector<uint8_t> table = ReadFile(MachineTable);
    // The 31-byte entry point and the table share a limit of 65,535 bytes, which leaves 65,504 for
    // the table.
    if (table.size() > 65535 - 31)
        GTEST_SKIP() << "this machine's SMBIOS table has " << table.size()
                     << " bytes, more than the host's device road loads (65,504)";
    // The version bytes read below reach up to index 8, so nine bytes are needed.
    ASSERT_GE(entry.size(), 9u);

    // The host device's layout: a 31-byte entry point (skipped unread), then the table.
    std::vector<uint8_t> image(entry.begin(), entry.begin() + std::min<size_t>(entry.size(), 31));
    // A shorter entry point, such as the 24 bytes of the "_SM3_" form, is filled with zeros so
    // that the table still starts at offset 31.
    image.resize(31, 0);
    image.insert(image.end(), table.begin(), table.end());
    // The "_SM3_" anchor is a character longer than "_SM_", and the version bytes sit one place
    // later: 7 and 8 instead of 6 and 7.
    bool v3 = memcmp(entry.data(), "_SM3_", 5) == 0;
    int major = v3 ? entry[7] : entry[6];
    int minor = v3 ? entry[8] : entry[7];

    TempImage device(image);
    ImageReader reader(device.Path());
    ASSERT_TRUE(reader.IsValid());
    // Major and minor are joined into one number for the test: 2.5 gives 0x0205 and stays
    // unswapped, 2.6 gives 0x0206 and 3.0 gives 0x0300, and both are swapped.
    Comparison result = Compare(reader, "", major * 256 + minor >= 0x0206);
    EXPECT_EQ(result.mismatches, "");
    EXPECT_GE(result.compared, static_cast<int>(Keywords().size()));
}

} // namespace
