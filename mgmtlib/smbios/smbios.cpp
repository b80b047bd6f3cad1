/*
 * Loads the SMBIOS table on first need and answers look-ups from it. Record look-ups and field
 * getters pass through IsValid, which calls Load while no records are counted. Load takes the
 * table from the device or, if that does not open, from physical memory, then counts the records
 * and indexes the first of each type. Walks depend on RecordEnd, so they stop at a record that
 * does not fit. Returned records and plain texts point into the table and must not outlive the
 * reader.
 */
#include "smbios.h"

#include <stdio.h>
#include <string.h>

#include "debuglog.internal.h"
#include "heaputil.h"
#include "physicalmemory.h"

namespace zksrv {

namespace off = smbios_offset;

const char SMBIOS::EmptyString[] = "";
const unsigned char SMBIOS::EmptyGUID[16] = {};
const char SMBIOS::DevicePath[] = "/vmfs/devices/char/mem/smbios";

// The shared reader starts empty, so program start touches no device; the first look-up loads the
// table.
SMBIOS SMBios(false);

namespace {

// The entry point fills the first 31 bytes, so the smallest accepted device, 32 bytes, leaves one
// table byte and the largest, 65535, leaves 65504.
const int EntryPointLength = 31;
const long MinDeviceSize = 32;
const long MaxDeviceSize = 65535;
const int TypeCount = 256;
// Start and size together cover the addresses 0xF0000 to 0xFFFFF.
const uint64_t BiosAreaAddress = 0xF0000;
const size_t BiosAreaSize = 0x10000;

// Put together from single bytes, so the field needs no alignment: bytes 34 12 give 0x1234.
uint16_t LittleEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// For version fields stored high byte first: bytes 12 34 give 0x1234.
uint16_t BigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t LittleEndian32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more would
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

const uint8_t* Bytes(const SMBIOS_RECORD* record)
{
    return reinterpret_cast<const uint8_t*>(record);
}

// True when the record's formatted area holds size bytes at offset.
bool Covers(const SMBIOS_RECORD* record, int offset, int size)
{
    // A null record covers nothing, so getters can pass in a failed look-up directly. A Length of
    // 8 covers two bytes at offset 6 but not at offset 7.
    return record && record->Length >= offset + size;
}

uint16_t Word(const SMBIOS_RECORD* record, int offset)
{
    // Zero stands both for a field the record is too short to hold and for a stored zero.
    return Covers(record, offset, 2) ? LittleEndian16(Bytes(record) + offset) : 0;
}

// An owned copy: a linked text would outlive the reader's table.
ustl::better_string<char> Copy(const char* text)
{
    return ustl::better_string<char>(text, text + strlen(text));
}

} // namespace

SMBIOS::SMBIOS(bool load) : SMBIOS(load, DevicePath) {}

// Only the pointer to the path is kept, so the text must stay valid for as long as the reader may
// load.
SMBIOS::SMBIOS(bool load, const char* devicePath)
    : m_pTable(nullptr), m_nTableLength(0), m_nRecordCount(0), m_pTypeIndex(nullptr), m_pszDevicePath(devicePath)
{
    if (load)
        Load();
}

SMBIOS::~SMBIOS()
{
    ufree(m_pTable);
    ufree(m_pTypeIndex);
}

// ---- loading ------------------------------------------------------------------

bool SMBIOS::Load()
{
    // A reader that has records does not load again here, which keeps pointers already handed out
    // valid. After a failed load the count is still 0, so the next call tries again.
    if (m_nRecordCount > 0)
        return true;
    LoadVMware();
    // The index points into the table, so it can only be built once the table is in place.
    CountRecordsAndCreateIndex();
    return m_nRecordCount > 0;
}

bool SMBIOS::IsValid()
{
    return m_nRecordCount > 0 || Load();
}

bool SMBIOS::LoadVMware()
{
    FreeTable();
    // Only a device that does not open leads to the fallback; one that opens with an unusable size
    // leaves the reader without a table.
    if (!LoadDevice())
        LoadFromPhysicalMemory();
    return m_pTable != nullptr;
}

// Pointer and length are reset together: a null pointer tells the walks that there is no table,
// and tells the entry point scan to go on.
void SMBIOS::FreeTable()
{
    ufree(m_pTable);
    m_pTable = nullptr;
    m_nTableLength = 0;
}

// False only when the device does not open.
bool SMBIOS::LoadDevice()
{
    FILE* device = fopen(m_pszDevicePath, "re");
    if (!device) {
        DEBUG_LOG(LEVEL_TRACE, "LoadVMware: cannot open %s\n", m_pszDevicePath);
        return false;
    }
    // A failed seek gives -1, which falls outside the accepted range and is reported like any
    // other wrong size.
    long size = fseek(device, 0, SEEK_END) == 0 ? ftell(device) : -1;
    if (size >= MinDeviceSize && size <= MaxDeviceSize)
        ReadTable(device, static_cast<size_t>(size - EntryPointLength));
    else if (_DebugPrintEnabled(LEVEL_WARNING))
        _DebugPrint("LoadVMware: %s has size %ld, outside %ld..%ld\n", m_pszDevicePath, size, MinDeviceSize,
                    MaxDeviceSize);
    fclose(device);
    return true;
}

// The table follows the entry point, which is skipped unchecked; a short
// read keeps what it got.
void SMBIOS::ReadTable(FILE* device, size_t length)
{
    if (fseek(device, EntryPointLength, SEEK_SET) != 0)
        return;
    m_pTable = static_cast<uint8_t*>(umalloc(length));
    size_t got = fread(m_pTable, 1, length, device);
    // The length is what was really read, not what was asked for, so walks never reach unfilled
    // bytes.
    m_nTableLength = static_cast<int32_t>(got);
    // An empty read drops the buffer, so a non-null table always has at least one byte.
    if (got == 0)
        FreeTable();
    DEBUG_LOG(LEVEL_TRACE, "LoadVMware: read %zu of %zu table bytes from %s\n", got, length, m_pszDevicePath);
}

// The legacy road: find the entry point in the BIOS area, then read the table
// it names.
void SMBIOS::LoadFromPhysicalMemory()
{
    uint8_t* area = static_cast<uint8_t*>(umalloc(BiosAreaSize));
    if (System::ReadPhysicalMemory(BiosAreaAddress, area, BiosAreaSize)) {
        // Tries every byte position that leaves room for a whole entry point, which keeps the
        // reads below inside the area. The scan ends once a table has been loaded.
        for (size_t at = 0; at + EntryPointLength <= BiosAreaSize && !m_pTable; ++at) {
            const uint8_t* entry = area + at;
            // Both marks must be present, the second 16 bytes after the first.
            if (memcmp(entry, "_SM_", 4) != 0 || memcmp(entry + 16, "_DMI_", 5) != 0)
                continue;
            // The table's length is at offset 22 and its physical address at 24, both low byte
            // first. A zero in either makes the scan move on.
            uint16_t length = LittleEndian16(entry + 22);
            uint32_t address = LittleEndian32(entry + 24);
            if (length == 0 || address == 0)
                continue;
            m_pTable = static_cast<uint8_t*>(umalloc(length));
            if (System::ReadPhysicalMemory(address, m_pTable, length))
                m_nTableLength = length;
            else
                FreeTable();
        }
    }
    ufree(area);
}

// Walks the table once, counting the records that fit and noting the first of each type. The count
// is set to 0 first, so without a table the reader counts as not loaded.
void SMBIOS::CountRecordsAndCreateIndex()
{
    m_nRecordCount = 0;
    if (!m_pTable)
        return;
    // The index has one slot for each possible type byte. It is allocated once and zeroed on later
    // runs, so no old pointers remain.
    if (!m_pTypeIndex)
        m_pTypeIndex = static_cast<const SMBIOS_RECORD**>(ucalloc(TypeCount, sizeof(*m_pTypeIndex)));
    else
        memset(m_pTypeIndex, 0, TypeCount * sizeof(*m_pTypeIndex));

    int32_t count = 0;
    const SMBIOS_RECORD* last = nullptr;
    for (const SMBIOS_RECORD* record = FirstFittingRecord(); record; record = _GetNextRecord(record)) {
        // Only the first record of a type is noted; later ones are found by walking on from it.
        if (!m_pTypeIndex[record->Type])
            m_pTypeIndex[record->Type] = record;
        ++count;
        last = record;
    }
    m_nRecordCount = count;

    // The end of the last good record should be the end of the table. If not, the warning gives
    // the offset where the walk stopped, which is 0 when not even the first record fits.
    const uint8_t* walked = last ? RecordEnd(last) : m_pTable;
    if (walked != m_pTable + m_nTableLength && _DebugPrintEnabled(LEVEL_WARNING))
        _DebugPrint("CountRecordsAndCreateIndex: record at offset %d does not fit the table of %d bytes\n",
                    static_cast<int>(walked - m_pTable), m_nTableLength);
    DEBUG_LOG(LEVEL_TRACE, "CountRecordsAndCreateIndex: %d records\n", count);
}

// ---- walking ------------------------------------------------------------------

// The first byte after the record's string set, or null when the record does
// not lie wholly inside the table: the walk ends at such a record.
const uint8_t* SMBIOS::RecordEnd(const SMBIOS_RECORD* record) const
{
    if (!record || !m_pTable)
        return nullptr;
    // Compared as integers, since ordering pointers is only defined within one array and the
    // record may come from elsewhere.
    uintptr_t at = reinterpret_cast<uintptr_t>(record);
    uintptr_t first = reinterpret_cast<uintptr_t>(m_pTable);
    if (at < first || at - first > static_cast<uintptr_t>(m_nTableLength))
        return nullptr;
    const uint8_t* start = Bytes(record);
    const uint8_t* end = m_pTable + m_nTableLength;
    // The fixed header must lie inside the table before its Length can be read.
    if (end - start < static_cast<ptrdiff_t>(sizeof(SMBIOS_RECORD)))
        return nullptr;
    // A Length below the header size is refused, as is a formatted area that runs past the table.
    if (record->Length < sizeof(SMBIOS_RECORD) || end - start < record->Length)
        return nullptr;
    // The search starts after the formatted area, whose own zero bytes would otherwise look like
    // the end. With Length 4 and the strings "A", NUL, NUL, the pair is at offset 5 and the result
    // is offset 7; with no strings it is offset 6.
    for (const uint8_t* p = start + record->Length; p + 1 < end; ++p) {
        if (p[0] == 0 && p[1] == 0)
            return p + 2;
    }
    return nullptr;
}

const SMBIOS_RECORD* SMBIOS::FirstFittingRecord() const
{
    const SMBIOS_RECORD* first = reinterpret_cast<const SMBIOS_RECORD*>(m_pTable);
    // The first record is checked like the others, so a null or damaged table gives no record at
    // all.
    return RecordEnd(first) ? first : nullptr;
}

const SMBIOS_RECORD* SMBIOS::_GetNextRecord(const SMBIOS_RECORD* record) const
{
    const uint8_t* next = RecordEnd(record);
    // Reaching the exact end of the table is the normal finish of a walk.
    if (!next || next >= m_pTable + m_nTableLength)
        return nullptr;
    const SMBIOS_RECORD* candidate = reinterpret_cast<const SMBIOS_RECORD*>(next);
    return RecordEnd(candidate) ? candidate : nullptr;
}

const char* SMBIOS::GetString(const SMBIOS_RECORD* record, int number) const
{
    // String numbers start at 1, and 0 means the field has no string. A record that does not fit
    // gives empty text too, so the result is never null.
    if (number <= 0 || !RecordEnd(record))
        return EmptyString;
    // The record fits, so its string set ends in a double NUL inside the table.
    const char* text = reinterpret_cast<const char*>(record) + record->Length;
    // Each step skips one string and its NUL. For "A", "BC", number 2 gives "BC"; number 3 stops
    // at the closing NUL and gives empty text.
    for (int i = 1; i < number && *text; ++i)
        text += strlen(text) + 1;
    return *text ? text : EmptyString;
}

const SMBIOS_RECORD* SMBIOS::GetFirstRecordOfType(int type) const
{
    if (type < 0 || type >= TypeCount)
        return nullptr;
    // Before an index exists the walk starts at the first record, whatever its type. Callers that
    // walk on from here therefore compare the type themselves.
    if (!m_pTypeIndex)
        return FirstFittingRecord();
    return m_pTypeIndex[type];
}

// ---- look-ups -----------------------------------------------------------------

const SMBIOS_RECORD* SMBIOS::GetRecordByType(int type, int n)
{
    // IsValid comes first because it may load the table and build the index used below.
    if (!IsValid() || n < 0)
        return nullptr;
    for (const SMBIOS_RECORD* record = GetFirstRecordOfType(type); record; record = _GetNextRecord(record)) {
        // n counts down only on records of the right type: with n = 1 the first match lowers it to
        // 0 and the second is returned.
        if (record->Type == type && n-- == 0)
            return record;
    }
    return nullptr;
}

const SMBIOS_RECORD* SMBIOS::GetRecordByHandle(uint16_t handle)
{
    if (!IsValid())
        return nullptr;
    for (const SMBIOS_RECORD* record = FirstFittingRecord(); record; record = _GetNextRecord(record)) {
        // The handle is the two bytes at offset 2, low byte first. If handles repeat, the first
        // record in table order wins.
        if (LittleEndian16(Bytes(record) + 2) == handle)
            return record;
    }
    return nullptr;
}

int SMBIOS::CountRecordsByType(int type)
{
    if (!IsValid())
        return 0;
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const SMBIOS_RECORD* record = GetFirstRecordOfType(type); record; record = _GetNextRecord(record))
        count += record->Type == type;
    return count;
}

const SMBIOS_RECORD* SMBIOS::GetVersionRecordByFirmwareType(int firmwareType, int n)
{
    // FirmwareRecord does not load the table itself, so its callers check IsValid beforehand.
    if (!IsValid() || n < 0)
        return nullptr;
    return FirmwareRecord(firmwareType, n);
}

// The n-th version record of the firmware type; records too short to hold a
// firmware type match none.
const SMBIOS_RECORD* SMBIOS::FirmwareRecord(int firmwareType, int n)
{
    for (const SMBIOS_RECORD* record = GetFirstRecordOfType(SMBIOS_TYPE_OEM_VERSION); record;
         record = _GetNextRecord(record)) {
        // The length check comes before the comparison, because Word gives 0 for a short record
        // and that would match firmware type 0. Only full matches lower n.
        if (record->Type == SMBIOS_TYPE_OEM_VERSION && Covers(record, off::FirmwareType, 2)
            && Word(record, off::FirmwareType) == firmwareType && n-- == 0)
            return record;
    }
    return nullptr;
}

int SMBIOS::CountVersionRecordsByFirmwareType(int firmwareType)
{
    if (!IsValid())
        return 0;
    int count = 0;
    // Asks for match 0, 1, 2 and so on until none is left; the first missing number equals the
    // count. Each request walks again from the first version record.
    while (FirmwareRecord(firmwareType, count))
        ++count;
    return count;
}

SMBIOS::RecordList SMBIOS::GetRecordListByType(int type)
{
    RecordList list;
    // Counting first loads the table if needed and lets the list reserve its exact size. The list
    // holds pointers into the table, not copies.
    int count = CountRecordsByType(type);
    if (count == 0)
        return list;
    list.reserve(count);
    for (const SMBIOS_RECORD* record = GetFirstRecordOfType(type); record; record = _GetNextRecord(record)) {
        if (record->Type == type)
            list.push_back(record);
    }
    return list;
}

SMBIOS::RecordList SMBIOS::GetVersionRecordListByFirmwareType(int firmwareType)
{
    RecordList list;
    int count = CountVersionRecordsByFirmwareType(firmwareType);
    list.reserve(count);
    // Each n is below the count just taken, so no null pointer enters the list.
    for (int n = 0; n < count; ++n)
        list.push_back(FirmwareRecord(firmwareType, n));
    return list;
}

SMBIOS::ReservedMemoryAreaList SMBIOS::GetReservedMemoryAreaList()
{
    ReservedMemoryAreaList list;
    RecordList records = GetRecordListByType(SMBIOS_TYPE_OEM_RESERVED_MEMORY);
    for (const SMBIOS_RECORD* record : records) {
        // The entries fill the rest of the formatted area after a fixed start. The division drops
        // an incomplete entry at the end.
        int entries = (record->Length - off::ReservedAreas) / off::ReservedAreaSize;
        const uint8_t* entry = Bytes(record) + off::ReservedAreas;
        for (int i = 0; i < entries; ++i, entry += off::ReservedAreaSize)
            list.push_back(reinterpret_cast<const SMBIOS_OEM_RESERVED_MEMORY_AREA*>(entry));
    }
    return list;
}

// Accepts the signature in either byte order: a stored 0x12345678 matches both 0x12345678 and
// 0x78563412. The area returned lies in the table, so it stays valid after the local list is gone.
const SMBIOS_OEM_RESERVED_MEMORY_AREA* SMBIOS::GetReservedMemoryArea(uint32_t signature)
{
    ReservedMemoryAreaList areas = GetReservedMemoryAreaList();
    for (const SMBIOS_OEM_RESERVED_MEMORY_AREA* area : areas) {
        uint32_t stored = LittleEndian32(area->Signature);
        if (stored == signature || __builtin_bswap32(stored) == signature)
            return area;
    }
    return nullptr;
}

// ---- getters ------------------------------------------------------------------

const SMBIOS_RECORD* SMBIOS::FirstLoadedRecordOfType(int type)
{
    // Loading first guarantees that the index exists, so the result really is of the wanted type
    // or null.
    return IsValid() ? GetFirstRecordOfType(type) : nullptr;
}

// The byte at the offset is a string number, not text; GetString turns it into the string. A
// missing record or field gives empty text, never null.
const char* SMBIOS::Text(int type, int offset)
{
    const SMBIOS_RECORD* record = FirstLoadedRecordOfType(type);
    return Covers(record, offset, 1) ? GetString(record, Bytes(record)[offset]) : EmptyString;
}

// A result of 0 does not tell a missing field from a stored 0.
uint8_t SMBIOS::Byte(int type, int offset)
{
    const SMBIOS_RECORD* record = FirstLoadedRecordOfType(type);
    return Covers(record, offset, 1) ? Bytes(record)[offset] : 0;
}

// This and the plain getters below read the first record of their type, and an older, shorter
// record simply yields empty text or 0.
const char* SMBIOS::GetRomVendor()
{
    return Text(SMBIOS_TYPE_BIOS_INFO, off::BiosVendor);
}
const char* SMBIOS::GetRomFamily()
{
    return Text(SMBIOS_TYPE_BIOS_INFO, off::BiosVersion);
}
const char* SMBIOS::GetRomDate()
{
    return Text(SMBIOS_TYPE_BIOS_INFO, off::BiosDate);
}
uint8_t SMBIOS::GetRomMajorVersion()
{
    return Byte(SMBIOS_TYPE_BIOS_INFO, off::BiosMajor);
}
uint8_t SMBIOS::GetRomMinorVersion()
{
    return Byte(SMBIOS_TYPE_BIOS_INFO, off::BiosMinor);
}
uint8_t SMBIOS::GetEcMajorVersion()
{
    return Byte(SMBIOS_TYPE_BIOS_INFO, off::EcMajor);
}
uint8_t SMBIOS::GetEcMinorVersion()
{
    return Byte(SMBIOS_TYPE_BIOS_INFO, off::EcMinor);
}

const char* SMBIOS::GetSystemManufacturer()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::Manufacturer);
}
const char* SMBIOS::GetSystemProductName()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::Product);
}
const char* SMBIOS::GetSystemVersionString()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::Version);
}
const char* SMBIOS::GetSystemSerialNumber()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::Serial);
}
const char* SMBIOS::GetSystemSKU()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::SystemSku);
}
const char* SMBIOS::GetSystemFamily()
{
    return Text(SMBIOS_TYPE_SYSTEM_INFO, off::SystemFamily);
}

const unsigned char* SMBIOS::GetSystemUUID()
{
    // All 16 bytes must lie in the record; otherwise the shared EmptyGUID is returned, so the
    // caller can always read 16 bytes.
    const SMBIOS_RECORD* record = FirstLoadedRecordOfType(SMBIOS_TYPE_SYSTEM_INFO);
    return Covers(record, off::SystemUuid, 16) ? Bytes(record) + off::SystemUuid : EmptyGUID;
}

const char* SMBIOS::GetBaseBoardManufacturer()
{
    return Text(SMBIOS_TYPE_BASEBOARD_INFO, off::Manufacturer);
}
const char* SMBIOS::GetBaseBoardProduct()
{
    return Text(SMBIOS_TYPE_BASEBOARD_INFO, off::Product);
}
const char* SMBIOS::GetBaseBoardVersionString()
{
    return Text(SMBIOS_TYPE_BASEBOARD_INFO, off::Version);
}
const char* SMBIOS::GetBaseBoardSerialNumber()
{
    return Text(SMBIOS_TYPE_BASEBOARD_INFO, off::Serial);
}

const char* SMBIOS::GetChassisManufacturer()
{
    return Text(SMBIOS_TYPE_CHASSIS_INFO, off::ChassisManufacturer);
}
const char* SMBIOS::GetChassisSerialNumber()
{
    return Text(SMBIOS_TYPE_CHASSIS_INFO, off::ChassisSerial);
}
const char* SMBIOS::GetChassisAssetTag()
{
    return Text(SMBIOS_TYPE_CHASSIS_INFO, off::ChassisAssetTag);
}

const char* SMBIOS::GetOemRomName()
{
    return Text(SMBIOS_TYPE_OEM_ROM_INFO, off::RomName);
}
const char* SMBIOS::GetOemRomDate()
{
    return Text(SMBIOS_TYPE_OEM_ROM_INFO, off::RomDate);
}
const char* SMBIOS::GetSystemId()
{
    return Text(SMBIOS_TYPE_OEM_SYSTEM_ID, off::SystemIdText);
}

uint16_t SMBIOS::GetPlatformId()
{
    return Word(FirstLoadedRecordOfType(SMBIOS_TYPE_OEM_SYSTEM_ID), off::PlatformId);
}

ustl::better_string<char> SMBIOS::GetPlatformIdString()
{
    uint16_t id = GetPlatformId();
    // Four upper-case hex digits after an exclamation mark: 0xA1B gives "!0A1B". Id 0, stored or
    // missing, gives empty text.
    return id ? ustl::better_string<char>::Format("!%04X", id) : ustl::better_string<char>();
}

uint8_t SMBIOS::GetTPMStatus()
{
    return Byte(SMBIOS_TYPE_OEM_TPM_STATUS, off::TpmStatus);
}
// Bits count from the lowest. Status 0x05 has bits 0 and 2 set, so it reads as enabled and
// measuring option ROMs. Without a status record all the tests are false.
bool SMBIOS::TPMBit(int bit)
{
    return (GetTPMStatus() >> bit) & 1;
}
bool SMBIOS::IsTPMEnabled()
{
    return TPMBit(0);
}
bool SMBIOS::IsTPMDisabled()
{
    return TPMBit(1);
}
bool SMBIOS::IsTPMMeasuringOptionROMs()
{
    return TPMBit(2);
}
bool SMBIOS::IsTPMHidden()
{
    return TPMBit(3);
}
bool SMBIOS::IsTPMInstalled()
{
    // Either the enabled or the disabled bit shows that a module is there; the hidden bit alone
    // does not.
    return (GetTPMStatus() & 0x3) != 0;
}
uint8_t SMBIOS::GetTPMType()
{
    // Only the low four bits are the type: 0x13 gives 3, which IsTCMInstalled accepts.
    return Byte(SMBIOS_TYPE_OEM_TPM_STATUS, off::TpmType) & 0xF;
}
bool SMBIOS::IsTCMInstalled()
{
    return GetTPMType() == 3;
}

// "v" x "." x x " " gives the four characters after the "v" (v2.10 ...);
// else the BIOS record's release bytes.
ustl::better_string<char> SMBIOS::GetRomVersionString()
{
    const SMBIOS_RECORD* rom = IsValid() ? FirmwareRecord(SMBIOS_FW_SYSTEM_ROM, 0) : nullptr;
    if (rom) {
        const char* text =
            Covers(rom, off::FirmwareVersion, 1) ? GetString(rom, Bytes(rom)[off::FirmwareVersion]) : EmptyString;
        // The length check makes index 5 readable. "v2.10 " passes, and characters 1 to 4 give
        // "2.10".
        if (strlen(text) >= 6 && text[0] == 'v' && text[2] == '.' && text[5] == ' ')
            return ustl::better_string<char>(text + 1, text + 5);
    }
    const SMBIOS_RECORD* bios = FirstLoadedRecordOfType(SMBIOS_TYPE_BIOS_INFO);
    if (Covers(bios, off::BiosMinor, 1)) {
        uint8_t major = Bytes(bios)[off::BiosMajor];
        // Major values 0 and 255 are not taken as a version. The minor number is padded to two
        // digits, so 2 and 5 give "2.05".
        if (major >= 1 && major <= 254)
            return ustl::better_string<char>::Format("%d.%02d", major, Bytes(bios)[off::BiosMinor]);
    }
    return ustl::better_string<char>();
}

ustl::better_string<char> SMBIOS::GetBBDate()
{
    const SMBIOS_RECORD* record = IsValid() ? FirmwareRecord(SMBIOS_FW_BOOT_BLOCK, 0) : nullptr;
    // A boot block record settles the answer even if it holds no text; the OEM ROM record is read
    // only when there is none. The result is a copy, so it may outlive the reader.
    if (record)
        return Copy(Covers(record, off::FirmwareVersion, 1) ? GetString(record, Bytes(record)[off::FirmwareVersion])
                                                            : EmptyString);
    return Copy(Text(SMBIOS_TYPE_OEM_ROM_INFO, off::RomBBDate));
}

const char* SMBIOS::GetPowerPICVersionString()
{
    const SMBIOS_RECORD* record = IsValid() ? FirmwareRecord(SMBIOS_FW_POWER_PIC, 0) : nullptr;
    // As with the boot block date, the older OEM ROM field is used only when no version record
    // exists. This text points into the table.
    if (record)
        return Covers(record, off::FirmwareVersion, 1) ? GetString(record, Bytes(record)[off::FirmwareVersion])
                                                       : EmptyString;
    return Text(SMBIOS_TYPE_OEM_ROM_INFO, off::RomPowerPIC);
}

const char* SMBIOS::GetCPLDName(int i)
{
    if (i < 0 || !IsValid())
        return EmptyString;
    // Version records come first, with i counting those of the CPLD type. Only when the i-th is
    // absent does the same i select a name in the OEM ROM record.
    if (const SMBIOS_RECORD* record = FirmwareRecord(SMBIOS_FW_CPLD, i))
        return Covers(record, off::FirmwareName, 1) ? GetString(record, Bytes(record)[off::FirmwareName]) : EmptyString;
    const SMBIOS_RECORD* rom = GetFirstRecordOfType(SMBIOS_TYPE_OEM_ROM_INFO);
    // The whole array of name numbers must be covered, so every index below the count can be read.
    if (i >= off::RomCpldCount || !Covers(rom, off::RomCpldNames, off::RomCpldCount))
        return EmptyString;
    return GetString(rom, Bytes(rom)[off::RomCpldNames + i]);
}

uint16_t SMBIOS::GetCPLDVersion(int i)
{
    if (i < 0 || !IsValid())
        return 0;
    // The two sources store the version in opposite byte order: bytes 01 02 give 0x0102 from a
    // version record, but 0x0201 from the OEM ROM record.
    if (const SMBIOS_RECORD* record = FirmwareRecord(SMBIOS_FW_CPLD, i))
        return Covers(record, off::FirmwareCpldVersion, 2) ? BigEndian16(Bytes(record) + off::FirmwareCpldVersion) : 0;
    const SMBIOS_RECORD* rom = GetFirstRecordOfType(SMBIOS_TYPE_OEM_ROM_INFO);
    // The same test as in GetCPLDName, so both accept the same indexes in this record. Word then
    // checks the version field itself.
    if (i >= off::RomCpldCount || !Covers(rom, off::RomCpldNames, off::RomCpldCount))
        return 0;
    // Versions take two bytes each, so index 2 starts 4 bytes into the array.
    return Word(rom, off::RomCpldVersions + 2 * i);
}

ustl::better_string<char> SMBIOS::GetSPSVersionString()
{
    const SMBIOS_RECORD* record = IsValid() ? FirmwareRecord(SMBIOS_FW_SPS, 0) : nullptr;
    // Also catches a null record, so a missing table, record or field all give empty text.
    if (!Covers(record, off::FirmwareSpsVersion, 8))
        return ustl::better_string<char>();
    const uint8_t* v = Bytes(record) + off::FirmwareSpsVersion;
    // Eight bytes form four groups, high byte first: 04 01 00 04 00 00 01 0B gives
    // "0401.0004.0000.010b".
    return ustl::better_string<char>::Format("%04x.%04x.%04x.%04x", BigEndian16(v), BigEndian16(v + 2),
                                             BigEndian16(v + 4), BigEndian16(v + 6));
}

} // namespace zksrv
