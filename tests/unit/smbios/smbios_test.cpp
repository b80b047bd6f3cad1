// The reader's getters and look-ups on the committed images
// (tests/fixtures/smbios/make_smbios.py says what each holds).

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <utility>

#include "physicalmemory.h"
#include "smbios_image.h"

using namespace smbios_test;
using zksrv::SMBIOS;

namespace {

std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // The high half of the byte comes first, so 0x5a gives "5a".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// Byte-sized fields widen to unsigned here and print as numbers, not as characters.
std::string Num(unsigned value)
{
    return std::to_string(value);
}
std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// One way to query the reader and get text back, whatever type the getter returns, so that a
// single loop can compare them all as strings.
struct Getter
{
    std::function<std::string(SMBIOS&)> get;
    std::string none; // what a reader without a table gives
};

// The call is used twice: as code in the lambda and, through #call, as the map key. The key keeps
// the arguments, so GetCPLDName(0) and GetCPLDName(1) are separate rows, and the tables below must
// spell it the same way. Without a table a text getter must give "".
#define TEXT(call)                                    \
    {                                                 \
#call,                                        \
        {                                             \
            [](SMBIOS& s) { return Str(s.call); }, "" \
        }                                             \
    }
// As TEXT, for numbers: without a table the answer must be 0.
#define NUM(call)                                      \
    {                                                  \
#call,                                         \
        {                                              \
            [](SMBIOS& s) { return Num(s.call); }, "0" \
        }                                              \
    }
// As TEXT, for flags: without a table the answer must be false, for IsTPMDisabled as well as for
// IsTPMEnabled.
#define BOOL(call)                                          \
    {                                                       \
#call,                                              \
        {                                                   \
            [](SMBIOS& s) { return Bool(s.call); }, "false" \
        }                                                   \
    }

// Built once and shared by the tests. SMBIOSWithoutTable goes through every row, while GetterTable
// picks rows by name, so a new getter needs a row here before an expectation can name it. A key
// given twice would keep only its first entry. The UUID row is written out by hand because it
// needs Hex and its answer without a table is 32 zeros, two for each of the 16 bytes.
const std::map<std::string, Getter>& Getters()
{
    // clang-format off
    static const std::map<std::string, Getter> getters = {
        TEXT(GetRomVendor()), TEXT(GetRomFamily()), TEXT(GetRomDate()),
        NUM(GetRomMajorVersion()), NUM(GetRomMinorVersion()), NUM(GetEcMajorVersion()), NUM(GetEcMinorVersion()),
        TEXT(GetSystemManufacturer()), TEXT(GetSystemProductName()), TEXT(GetSystemVersionString()),
        TEXT(GetSystemSerialNumber()), TEXT(GetSystemSKU()), TEXT(GetSystemFamily()),
        {"GetSystemUUID()", {[](SMBIOS& s) { return Hex(s.GetSystemUUID(), 16); }, std::string(32, '0')}},
        TEXT(GetBaseBoardManufacturer()), TEXT(GetBaseBoardProduct()), TEXT(GetBaseBoardVersionString()),
        TEXT(GetBaseBoardSerialNumber()),
        TEXT(GetChassisManufacturer()), TEXT(GetChassisSerialNumber()), TEXT(GetChassisAssetTag()),
        TEXT(GetOemRomName()), TEXT(GetOemRomDate()), TEXT(GetSystemId()),
        NUM(GetPlatformId()), TEXT(GetPlatformIdString()),
        NUM(GetTPMStatus()), BOOL(IsTPMEnabled()), BOOL(IsTPMDisabled()), BOOL(IsTPMMeasuringOptionROMs()),
        BOOL(IsTPMHidden()), BOOL(IsTPMInstalled()), NUM(GetTPMType()), BOOL(IsTCMInstalled()),
        TEXT(GetRomVersionString()), TEXT(GetBBDate()), TEXT(GetPowerPICVersionString()),
        TEXT(GetCPLDName(0)), TEXT(GetCPLDName(1)), TEXT(GetCPLDName(2)), TEXT(GetCPLDName(5)),
        TEXT(GetCPLDName(6)), TEXT(GetCPLDName(-1)),
        NUM(GetCPLDVersion(0)), NUM(GetCPLDVersion(1)), NUM(GetCPLDVersion(2)), NUM(GetCPLDVersion(5)),
        NUM(GetCPLDVersion(6)), NUM(GetCPLDVersion(-1)),
        TEXT(GetSPSVersionString()),
    };
    // clang-format on
    return getters;
}

// Getter name as spelled in Getters(), then the expected text.
typedef std::vector<std::pair<std::string, std::string>> Expectations;

// An image and the answers to check on it. The list may be partial: a getter it does not name is
// not looked at for that image.
struct Variant
{
    const char* image;
    Expectations expect;
};

// The full image's answers, which the truncated image reuses. The platform id appears in two
// forms: 6699 is 0x1A2B, the digits in "!1A2B". The version 261 of GetCPLDVersion(1) is above 255,
// so it also shows that the number is not cut to one byte.
const Expectations FullTable = {
    {"GetRomVendor()", "Zk"},
    {"GetRomFamily()", "U46"},
    {"GetRomDate()", "03/01/2025"},
    {"GetRomMajorVersion()", "2"},
    {"GetRomMinorVersion()", "8"},
    {"GetEcMajorVersion()", "1"},
    {"GetEcMinorVersion()", "62"},
    {"GetSystemManufacturer()", "Zk"},
    {"GetSystemProductName()", "ZkServer DL360 Lyn10"},
    {"GetSystemVersionString()", "Rev B"},
    {"GetSystemSerialNumber()", "CZJ0000001"},
    {"GetSystemUUID()", "353733303936435a4a30303030303031"},
    {"GetSystemSKU()", "P52534-B21"},
    {"GetSystemFamily()", "ZkServer"},
    {"GetBaseBoardManufacturer()", "Zk"},
    {"GetBaseBoardProduct()", "ZkBoard 7200"},
    {"GetBaseBoardVersionString()", "Rev 2"},
    {"GetBaseBoardSerialNumber()", "PWXYZ0001"},
    {"GetChassisManufacturer()", "Zk"},
    {"GetChassisSerialNumber()", "CZJ0000001"},
    {"GetChassisAssetTag()", "ASSET-7"},
    {"GetOemRomName()", "U46"},
    {"GetOemRomDate()", "03/01/2025"},
    {"GetSystemId()", "ZKSYS-0042"},
    {"GetPlatformId()", "6699"},
    {"GetPlatformIdString()", "!1A2B"},
    {"GetTPMStatus()", "5"},
    {"IsTPMEnabled()", "true"},
    {"IsTPMDisabled()", "false"},
    {"IsTPMMeasuringOptionROMs()", "true"},
    {"IsTPMHidden()", "false"},
    {"IsTPMInstalled()", "true"},
    {"GetTPMType()", "2"}, // the high bits of the byte are not the type
    {"IsTCMInstalled()", "false"},
    // The version text wins over the release bytes (2.08).
    {"GetRomVersionString()", "2.10"},
    // Firmware version records win over the ROM record.
    {"GetBBDate()", "02/14/2025"},
    {"GetPowerPICVersionString()", "1.0.9"},
    {"GetCPLDName(0)", "System Programmable Logic Device"},
    {"GetCPLDName(1)", "Mezzanine Programmable Logic Device"},
    // Past the version records the ROM record answers, up to its six.
    {"GetCPLDName(2)", "CPLD-C"},
    {"GetCPLDName(5)", "CPLD-F"},
    {"GetCPLDName(6)", ""},
    {"GetCPLDName(-1)", ""},
    {"GetCPLDVersion(0)", "42"},
    {"GetCPLDVersion(1)", "261"},
    {"GetCPLDVersion(2)", "51"},
    {"GetCPLDVersion(5)", "102"},
    {"GetCPLDVersion(6)", "0"},
    {"GetCPLDVersion(-1)", "0"},
    {"GetSPSVersionString()", "0004.0001.0004.0339"},
};

// The full table's values, with some replaced.
Expectations FullTableWith(const Expectations& changes)
{
    // Works on a copy, so FullTable stays as it is for the other images. A changed name that
    // matches no row is dropped without a word, so it must be spelled exactly as in FullTable. For
    // the truncated image three chassis rows turn into "" and the others must still hold.
    Expectations out = FullTable;
    for (const auto& change : changes) {
        for (auto& row : out) {
            if (row.first == change.first)
                row.second = change.second;
        }
    }
    return out;
}

// The full and the fallback image are best read side by side, as they show which record answers.
// GetCPLDVersion(0) is 42 in the first, from a firmware version record, and 17 in the second, from
// the ROM record; the power controller's version goes from "1.0.9" to "0.8" in the same way.
const std::vector<Variant>& Variants()
{
    static const std::vector<Variant> variants = {
        {"smbios.bin", FullTable},
        {"smbios-dup-type0.bin",
         {
             // The first BIOS record answers, and its release 255 gives no version.
             {"GetRomVendor()", "Zk"},
             {"GetRomFamily()", "U46"},
             {"GetRomMajorVersion()", "255"},
             {"GetRomVersionString()", ""},
             {"GetSystemProductName()", "ZkServer DL360 Lyn10"},
             {"GetBaseBoardManufacturer()", ""},
         }},
        {"smbios-empty-strings.bin",
         {
             {"GetSystemManufacturer()", ""},
             {"GetSystemProductName()", ""},
             {"GetSystemSKU()", ""},
             {"GetSystemFamily()", ""},
             {"GetSystemUUID()", "353733303936435a4a30303030303031"},
             // The records on both sides of the empty string set.
             {"GetRomVendor()", "Zk"},
             {"GetBaseBoardManufacturer()", "Zk"},
             {"GetBaseBoardSerialNumber()", "PWXYZ0001"},
         }},
        // The chassis record at the end does not fit: the walk ends before it.
        {"smbios-truncated.bin", FullTableWith({
                                     {"GetChassisManufacturer()", ""},
                                     {"GetChassisSerialNumber()", ""},
                                     {"GetChassisAssetTag()", ""},
                                 })},
        {"smbios-fallback.bin",
         {
             {"GetRomVersionString()", "1.05"},
             {"GetEcMajorVersion()", "255"},
             {"GetBBDate()", "02/01/2025"},
             {"GetPowerPICVersionString()", "0.8"},
             {"GetCPLDName(0)", "CPLD-A"},
             {"GetCPLDName(5)", "CPLD-F"},
             {"GetCPLDName(6)", ""},
             {"GetCPLDVersion(0)", "17"},
             {"GetCPLDVersion(1)", "34"},
             {"GetCPLDVersion(5)", "102"},
             {"GetCPLDVersion(6)", "0"},
             {"GetSPSVersionString()", ""},
             {"GetSystemId()", "ZKSYS-0042"},
             {"GetPlatformId()", "0"},
             {"GetPlatformIdString()", ""},
             // Status 0x02: installed and disabled, not enabled; type 3 is a TCM.
             {"GetTPMStatus()", "2"},
             {"IsTPMInstalled()", "true"},
             {"IsTPMDisabled()", "true"},
             {"IsTPMEnabled()", "false"},
             {"IsTPMMeasuringOptionROMs()", "false"},
             {"GetTPMType()", "3"},
             {"IsTCMInstalled()", "true"},
             {"GetChassisManufacturer()", ""},
         }},
    };
    return variants;
}

// gtest finds this by the argument's type, so it must stay in the namespace of Variant. Without it
// a failure would print the struct as raw bytes instead of the image's name.
void PrintTo(const Variant& variant, std::ostream* out)
{
    *out << variant.image;
}

class GetterTable : public ::testing::TestWithParam<Variant>
{};

TEST_P(GetterTable, GivesTheImagesValues)
{
    // The second argument asks the constructor to load the table at once; the dmidecode tests
    // leave it out.
    ImageReader reader(FixturePath(GetParam().image), true);
    ASSERT_TRUE(reader.IsValid());
    for (const auto& row : GetParam().expect) {
        auto getter = Getters().find(row.first);
        // A misspelled name in an expectation list stops the test here, before the end iterator
        // could be used.
        ASSERT_NE(getter, Getters().end()) << row.first;
        EXPECT_EQ(getter->second.get(reader), row.second) << row.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, GetterTable, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.image;
                             std::string out;
                             // Takes the name up to the dot and replaces what gtest does not allow
                             // in a test name: "smbios-empty-strings.bin" becomes
                             // "smbios_empty_strings". Two images whose names differ only in such
                             // characters would clash.
                             for (char c : name.substr(0, name.find('.')))
                                 out += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return out;
                         });

TEST(SMBIOSWithoutTable, GivesEmptyResultsEverywhere)
{
    // Two ways to have no table: a file too short to load and a path that can't be opened. Both
    // must look the same to a caller.
    for (const char* image : {"smbios-short.bin", "no-such-image.bin"}) {
        ImageReader reader(FixturePath(image), true);
        EXPECT_FALSE(reader.IsValid()) << image;
        // Runs through the whole getter map, so a row added there is checked here without further
        // work.
        for (const auto& getter : Getters())
            EXPECT_EQ(getter.second.get(reader), getter.second.none) << image << " " << getter.first;
        // Compares addresses, not bytes: the reader must hand out its shared EmptyGUID object,
        // because callers such as the dmidecode comparison recognise a missing UUID by that
        // pointer.
        EXPECT_EQ(reader.GetSystemUUID(), SMBIOS::EmptyGUID);
        EXPECT_EQ(reader.GetRecordByType(0, 0), nullptr);
        EXPECT_EQ(reader.GetRecordByHandle(0), nullptr);
        EXPECT_EQ(reader.GetFirstRecordOfType(0), nullptr);
        // Counts are 0, lists empty and single look-ups null, so a caller can loop over the
        // results without asking IsValid first.
        EXPECT_EQ(reader.CountRecordsByType(0), 0);
        EXPECT_EQ(reader.CountVersionRecordsByFirmwareType(1), 0);
        EXPECT_EQ(reader.GetRecordListByType(216).size(), 0u);
        EXPECT_EQ(reader.GetReservedMemoryAreaList().size(), 0u);
        EXPECT_EQ(reader.GetReservedMemoryArea(0), nullptr);
    }
}

// The same path holds a short image, then a full one, then the short one again, and the same
// reader is asked after each change. The order matters: the failed query has to come before the
// first rewrite to show that a failure is not remembered.
TEST(SMBIOSWithoutTable, TriesTheDeviceAgainOnTheNextQuery)
{
    TempImage device(ReadFile(FixturePath("smbios-short.bin")));
    ImageReader reader(device.Path(), true);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_STREQ(reader.GetSystemProductName(), "");

    device.Rewrite(ReadFile(FixturePath("smbios.bin")));
    // This getter does the new attempt by itself; there is no call to Load in between.
    EXPECT_STREQ(reader.GetSystemProductName(), "ZkServer DL360 Lyn10");
    EXPECT_TRUE(reader.IsValid());

    // Once loaded the reader keeps its copy.
    device.Rewrite(ReadFile(FixturePath("smbios-short.bin")));
    // Load reports success although the file is now too short, so it answers from the copy in
    // memory and does not read the file again.
    EXPECT_TRUE(reader.Load());
    EXPECT_STREQ(reader.GetSystemProductName(), "ZkServer DL360 Lyn10");
}

TEST(SMBIOSWithoutTable, PhysicalMemoryGivesNothingOnThisHost)
{
    // The first byte is a marker: after the failed read it must still be 0x5A, which shows that
    // the buffer's start was not cleared or overwritten.
    unsigned char buffer[16] = {0x5A};
    EXPECT_FALSE(zksrv::System::ReadPhysicalMemory(0xF0000, buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 0x5A);
}

TEST(SMBIOSWithoutTable, DeviceSizesOutsideTheRangeLoadNothing)
{
    std::vector<uint8_t> full = ReadFile(FixturePath("smbios.bin"));
    // The full image is padded with zeros to 65,536 bytes, and the next vector drops one byte to
    // reach 65,535. The records at the front stay the same, so only the size can decide whether an
    // image loads.
    std::vector<uint8_t> big(65536, 0);
    std::copy(full.begin(), full.end(), big.begin());
    std::vector<uint8_t> largest(big.begin(), big.end() - 1);

    // Each case stands at an edge of the accepted sizes. 32 bytes are the 31-byte entry point and
    // a single table byte, less than a record header; 65,535 bytes must still load and one more
    // must not.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        bool loads;
    } cases[] = {
        {"empty", {}, false},
        {"one table byte", std::vector<uint8_t>(full.begin(), full.begin() + 32), false},
        {"65,535 bytes", largest, true},
        {"65,536 bytes", big, false},
    };
    for (const Case& c : cases) {
        TempImage device(c.image);
        ImageReader reader(device.Path());
        EXPECT_EQ(reader.IsValid(), c.loads) << c.name;
        // The product name is checked as well, so a padded image must not only count as valid but
        // also give its records.
        EXPECT_STREQ(reader.GetSystemProductName(), c.loads ? "ZkServer DL360 Lyn10" : "") << c.name;
    }
}

class FullImage : public ::testing::Test
{
protected:
    // gtest makes a new fixture object for each test, so no test sees a reader that another one
    // has used. No load is asked for here.
    ImageReader reader{FixturePath("smbios.bin")};
};

TEST_F(FullImage, FindsRecordsByTypeHandleAndFirmwareType)
{
    // The seven records have the handles 0xD800 to 0xD806 in table order, so index 6 is the last
    // and index 7 must give null. This is an ASSERT because the checks that follow count on that
    // number.
    ASSERT_EQ(reader.CountRecordsByType(216), 7);
    EXPECT_EQ(HandleOf(reader.GetRecordByType(216, 0)), 0xD800);
    EXPECT_EQ(HandleOf(reader.GetRecordByType(216, 6)), 0xD806);
    EXPECT_EQ(reader.GetRecordByType(216, 7), nullptr);
    EXPECT_EQ(reader.GetRecordByType(216, -1), nullptr);
    EXPECT_EQ(reader.GetRecordByType(4, 0), nullptr);
    EXPECT_EQ(reader.CountRecordsByType(4), 0);
    // A record's type is one byte, so -1 and 256 lie just outside the range. They must give
    // nothing, and must not wrap round: 256 cut to a byte would find type 0.
    for (int type : {-1, 256, 300}) {
        EXPECT_EQ(reader.GetFirstRecordOfType(type), nullptr) << type;
        EXPECT_EQ(reader.GetRecordByType(type, 0), nullptr) << type;
        EXPECT_EQ(reader.CountRecordsByType(type), 0) << type;
    }

    const zksrv::SMBIOS_RECORD* pmc = reader.GetRecordByHandle(0xD803);
    ASSERT_NE(pmc, nullptr);
    EXPECT_EQ(pmc->Type, 216);
    EXPECT_STREQ(reader.GetString(pmc, 1), "Power Management Controller Firmware");
    EXPECT_EQ(reader.GetRecordByHandle(0x7F00)->Type, 127);
    EXPECT_EQ(reader.GetRecordByHandle(0x1234), nullptr);

    // The index counts only records of the given firmware type, not all version records. Type 8
    // has two, 0xD804 and 0xD805, so index 1 means 0xD805 and index 2 is past the end.
    EXPECT_EQ(reader.CountVersionRecordsByFirmwareType(8), 2);
    EXPECT_EQ(HandleOf(reader.GetVersionRecordByFirmwareType(8, 1)), 0xD805);
    EXPECT_EQ(reader.GetVersionRecordByFirmwareType(8, 2), nullptr);
    EXPECT_EQ(reader.GetVersionRecordByFirmwareType(8, -1), nullptr);
    EXPECT_EQ(HandleOf(reader.GetVersionRecordByFirmwareType(2, 0)), 0xD801);
    EXPECT_EQ(reader.CountVersionRecordsByFirmwareType(5), 0);

    SMBIOS::RecordList cplds = reader.GetVersionRecordListByFirmwareType(8);
    ASSERT_EQ(cplds.size(), 2u);
    EXPECT_EQ(HandleOf(cplds[0]), 0xD804);
    EXPECT_EQ(HandleOf(cplds[1]), 0xD805);
    SMBIOS::RecordList versions = reader.GetRecordListByType(216);
    ASSERT_EQ(versions.size(), 7u);
    // The list keeps table order: entry i has the handle 0xD800 + i.
    for (size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(HandleOf(versions[i]), 0xD800 + i);
    EXPECT_EQ(reader.GetRecordListByType(4).size(), 0u);
}

TEST_F(FullImage, TypedViewsSeeTheirRecords)
{
    // In the typed form the struct decides the record type and the argument is the index. So 0
    // means the first record of that kind here, not type 0 as in the form with two arguments.
    const zksrv::SMBIOS_BIOS_INFO* bios = reader.GetRecordByType<zksrv::SMBIOS_BIOS_INFO>(0);
    ASSERT_NE(bios, nullptr);
    EXPECT_EQ(bios->MajorRelease, 2);
    // The ReleaseDate field holds the number of a string, not the text, so it has to go through
    // GetString with its own record.
    EXPECT_STREQ(reader.GetString(bios, bios->ReleaseDate), "03/01/2025");
    const zksrv::SMBIOS_SYSTEM_INFO* system = reader.GetRecordByType<zksrv::SMBIOS_SYSTEM_INFO>(0);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(reader.GetString(system, system->Family), "ZkServer");
    const zksrv::SMBIOS_OEM_TPM_STATUS* tpm = reader.GetRecordByType<zksrv::SMBIOS_OEM_TPM_STATUS>(0);
    ASSERT_NE(tpm, nullptr);
    EXPECT_EQ(tpm->Status, 5);
    // There is one system record, so index 1 finds nothing, although 1 is also that record's type
    // number.
    EXPECT_EQ(reader.GetRecordByType<zksrv::SMBIOS_SYSTEM_INFO>(1), nullptr);
}

TEST_F(FullImage, GetStringStaysInsideTheRecordsTexts)
{
    const zksrv::SMBIOS_RECORD* system = reader.GetRecordByType(1, 0);
    ASSERT_NE(system, nullptr);
    // The system record has six texts, so 6 is the last valid number and 7 the first one past
    // them. Strings count from 1, which makes 0 and -1 invalid too. A null record and the end
    // record, which has no texts, must also give "".
    struct
    {
        const zksrv::SMBIOS_RECORD* record;
        int number;
        const char* text;
    } cases[] = {
        {system, 1, "Zk"}, {system, 6, "ZkServer"}, {system, 7, ""}, // past the last text, not into the next record
        {system, 0, ""},   {system, -1, ""},        {nullptr, 1, ""}, {reader.GetRecordByType(127, 0), 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(reader.GetString(c.record, c.number), c.text) << c.number;
    // The address is compared here: a missing text is the shared EmptyString object, not a pointer
    // into the table that happens to stand on a zero byte.
    EXPECT_EQ(reader.GetString(system, 7), SMBIOS::EmptyString);
}

TEST_F(FullImage, FindsReservedMemoryAreasInEitherByteOrder)
{
    SMBIOS::ReservedMemoryAreaList areas = reader.GetReservedMemoryAreaList();
    ASSERT_EQ(areas.size(), 3u);
    // The signature is four characters without a closing zero, so the length is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(areas[0]->Signature), 4), "$ZKA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(areas[1]->Signature), 4), "BKZ$");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(areas[2]->Signature), 4), "$ZKC");
    // The entries follow each other 16 bytes apart inside the first record.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(areas[1]) - reinterpret_cast<const uint8_t*>(areas[0]), 16);

    // On a little-endian machine 0x414B5A24 lies in memory as 24 5A 4B 41, which reads "$ZKA".
    // 0x245A4B42 lies there as 42 4B 5A 24, the "BKZ$" of the second entry.
    const uint32_t zkaStored = 0x414B5A24; // "$ZKA" as the table holds it
    const uint32_t zkb = 0x245A4B42;       // "$ZKB" stored reversed
    const uint32_t zkcStored = 0x434B5A24;
    EXPECT_EQ(reader.GetReservedMemoryArea(zkaStored), areas[0]);
    // The swapped value 0x245A4B41 must find the same entry, so a caller may pass the signature in
    // either byte order, however the table stores it.
    EXPECT_EQ(reader.GetReservedMemoryArea(__builtin_bswap32(zkaStored)), areas[0]);
    EXPECT_EQ(reader.GetReservedMemoryArea(zkb), areas[1]);
    EXPECT_EQ(reader.GetReservedMemoryArea(__builtin_bswap32(zkb)), areas[1]);
    EXPECT_EQ(reader.GetReservedMemoryArea(zkcStored), areas[2]);
    // This value reads the same in both byte orders, so it checks a miss only once for both.
    EXPECT_EQ(reader.GetReservedMemoryArea(0x44444444), nullptr);
}

TEST(DuplicateType0, IndexPointsAtTheFirstAndCountsBoth)
{
    ImageReader reader(FixturePath("smbios-dup-type0.bin"));
    // Both records must be counted although the look-up by type alone gives only the first. The
    // second can be reached by index 1, and index 2 must end in null instead of starting again.
    ASSERT_EQ(reader.CountRecordsByType(0), 2);
    EXPECT_EQ(HandleOf(reader.GetFirstRecordOfType(0)), 0x0000);
    EXPECT_EQ(HandleOf(reader.GetRecordByType(0, 0)), 0x0000);
    const zksrv::SMBIOS_RECORD* second = reader.GetRecordByType(0, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(HandleOf(second), 0x0001);
    EXPECT_STREQ(reader.GetString(second, 1), "Second Vendor");
    EXPECT_EQ(reader.GetRecordByType(0, 2), nullptr);
    EXPECT_EQ(reader.GetRecordListByType(0).size(), 2u);
}

TEST(EmptyStringSet, IsFollowedByTheNextRecord)
{
    ImageReader reader(FixturePath("smbios-empty-strings.bin"));
    const zksrv::SMBIOS_RECORD* system = reader.GetRecordByType(1, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(reader.GetString(system, 1), "");
    // A record without texts still ends in two zero bytes. If the step to the next record skipped
    // only one of them, it would read the following record from the wrong place and the type would
    // not be 2.
    const zksrv::SMBIOS_RECORD* next = reader._GetNextRecord(system);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Type, 2);
    // The whole walk is compared, so a record lost, repeated or misread after the empty string set
    // would show as a different list of handles.
    EXPECT_EQ(WalkHandles(reader), (std::vector<uint16_t>{0x0000, 0x0100, 0x0200, 0x7F00}));
}

// Runs the generator again and compares its output with the committed images, so a change to one
// without the other fails here.
TEST(Images, AreWhatTheGeneratorWrites)
{
    // mkdtemp fills in the X's in place, so the name has to be a writable array. It holds no
    // blanks and can go into the command without quotes, unlike the script's path.
    char folder[] = "/tmp/krt-smbios-gen-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The checkout's path may hold a blank.
    std::string command = "python3 '" + FixturePath("make_smbios.py") + "' " + folder;
    // system gives 0 only when the script ran and ended well. The test stops here otherwise, as
    // ReadFile would throw on images that were not written.
    ASSERT_EQ(system(command.c_str()), 0) << command;
    for (const char* image : {"smbios.bin", "smbios-short.bin", "smbios-dup-type0.bin", "smbios-empty-strings.bin",
                              "smbios-truncated.bin", "smbios-fallback.bin"}) {
        std::string written = std::string(folder) + "/" + image;
        EXPECT_EQ(ReadFile(written), ReadFile(FixturePath(image))) << image;
        // Each file is removed once it has been compared, because rmdir below deletes only an
        // empty folder.
        unlink(written.c_str());
    }
    rmdir(folder);
}

} // namespace
