// The walk over the table: it runs to the table's end, past the end-of-table
// record, and ends at the first record that does not fit, so nothing outside
// the table is read.

#include <gtest/gtest.h>

#include <algorithm>

#include "smbios_image.h"

using namespace smbios_test;

namespace {

// Handles in table order. The order matters because Prefix takes records by position: 0x0300
// stands at index 3 and 0x7F00 at index 16, the last of the 17. A record added to the fixture
// shifts these counts.
const std::vector<uint16_t> FullWalk = {
    0x0000, 0x0100, 0x0200, 0x0300, 0xC100, 0xC300, 0xD800, 0xD801, 0xD802,
    0xD803, 0xD804, 0xD805, 0xD806, 0xE000, 0xE500, 0xE501, 0x7F00,
};

// The handles before the record at index count, which is what a walk yields when that record does
// not fit. The count must not exceed 17, or the range runs past the end of FullWalk.
std::vector<uint16_t> Prefix(size_t count)
{
    return std::vector<uint16_t>(FullWalk.begin(), FullWalk.begin() + count);
}

std::vector<uint8_t> Full()
{
    return ReadFile(FixturePath("smbios.bin"));
}

// The full image with the formatted length of one record replaced.
std::vector<uint8_t> WithLength(uint16_t handle, uint8_t length)
{
    std::vector<uint8_t> image = Full();
    // An SMBIOS record starts with its type byte, so the formatted length is the byte at offset 1.
    image[RecordOffset(image, handle) + 1] = length;
    return image;
}

std::vector<uint8_t> CutBy(size_t bytes)
{
    std::vector<uint8_t> image = Full();
    image.resize(image.size() - bytes);
    return image;
}

std::vector<uint8_t> Appended(const std::vector<uint8_t>& extra)
{
    std::vector<uint8_t> image = Full();
    image.insert(image.end(), extra.begin(), extra.end());
    return image;
}

struct WalkCase
{
    const char* name;
    std::vector<uint8_t> image;
    std::vector<uint16_t> walk;
};

TEST(SMBIOSWalk, EndsAtTheFirstRecordThatDoesNotFit)
{
    // Type 0xC3 is 195, the formatted length is 7, and the handle bytes 01 C3 are little-endian
    // for 0xC301. The text "X" and two NULs follow the seven formatted bytes.
    const std::vector<uint8_t> system195 = {0xC3, 0x07, 0x01, 0xC3, 0x01, 0x2B, 0x1A, 'X', 0, 0};
    std::vector<uint16_t> pastEnd = FullWalk;
    pastEnd.push_back(0xC301);

    // The cases damage one record and expect the walk to stop just before it: a length of 3 in
    // 0x0300 leaves Prefix(3), although the records behind it are intact. The truncated fixture
    // has no 0x0300 at all, so its walk is written out instead of cut from FullWalk.
    const WalkCase cases[] = {
        {"whole table", Full(), FullWalk},
        {"records after the end-of-table record", Appended(system195), pastEnd},
        {"formatted length below 4", WithLength(0x0300, 3), Prefix(3)},
        {"formatted length 0", WithLength(0x0300, 0), Prefix(3)},
        {"formatted area past the end", WithLength(0x7F00, 0xFF), Prefix(16)},
        {"header cut", CutBy(4), Prefix(16)},
        {"no double NUL before the end", CutBy(1), Prefix(16)},
        {"trailing bytes that hold no record", Appended({0x7F, 0x04}), FullWalk},
        {"string set cut after its first text",
         ReadFile(FixturePath("smbios-truncated.bin")),
         {0x0000, 0x0100, 0x0200, 0xC100, 0xC300, 0xD800, 0xD801, 0xD802, 0xD803, 0xD804, 0xD805, 0xD806, 0xE000,
          0xE500, 0xE501}},
    };
    for (const WalkCase& c : cases) {
        TempImage device(c.image);
        ImageReader reader(device.Path());
        EXPECT_EQ(WalkHandles(reader), c.walk) << c.name;
        // The look-ups see exactly the records the walk sees.
        EXPECT_NE(reader.GetRecordByHandle(c.walk.back()), nullptr) << c.name;
        for (uint16_t handle : FullWalk) {
            // Handles left out of the expected walk must not be found either. With Prefix(3) that
            // checks 14 of the 17 handles.
            if (std::find(c.walk.begin(), c.walk.end(), handle) == c.walk.end()) {
                EXPECT_EQ(reader.GetRecordByHandle(handle), nullptr) << c.name << " " << handle;
            }
        }
    }
}

// A bad first record gives no place to step on from, so even the intact 0x0100 is out of reach.
// The name look-up must still give an empty string, since EXPECT_STREQ tells a null pointer from
// "".
TEST(SMBIOSWalk, FirstRecordThatDoesNotFitLeavesNoTable)
{
    for (uint8_t length : {0, 3}) {
        TempImage device(WithLength(0x0000, length));
        ImageReader reader(device.Path());
        EXPECT_FALSE(reader.IsValid()) << int(length);
        EXPECT_EQ(reader.GetRecordByHandle(0x0100), nullptr);
        EXPECT_STREQ(reader.GetSystemProductName(), "");
    }
}

TEST(SMBIOSWalk, RecordsAfterTheEndRecordAreIndexedAndCounted)
{
    TempImage device(Appended({0xC3, 0x07, 0x01, 0xC3, 0x01, 0x2B, 0x1A, 'X', 0, 0}));
    ImageReader reader(device.Path());
    // One record of type 195 comes from the fixture and one is appended. The index counts from 0,
    // so 1 picks the appended one, while the system id must stay the fixture's.
    EXPECT_EQ(reader.CountRecordsByType(195), 2);
    EXPECT_STREQ(reader.GetString(reader.GetRecordByType(195, 1), 1), "X");
    EXPECT_STREQ(reader.GetSystemId(), "ZKSYS-0042");
}

} // namespace
