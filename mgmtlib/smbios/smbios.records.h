// Layouts of the SMBIOS structures the reader knows. Every structure starts
// with SMBIOS_RECORD; the typed views add the fields of their formatted area.
// A field exists in a given record only when the record's formatted length
// covers it, so read through the reader's getters unless you check Length.
#pragma once

#include <stdint.h>

namespace zksrv {

// Record type numbers; look-ups take any int, so out-of-range values can be
// asked for (and find nothing).
enum SMBIOS_RECTYPE : int {
    SMBIOS_TYPE_BIOS_INFO = 0,
    SMBIOS_TYPE_SYSTEM_INFO = 1,
    SMBIOS_TYPE_BASEBOARD_INFO = 2,
    SMBIOS_TYPE_CHASSIS_INFO = 3,
    SMBIOS_TYPE_END_OF_TABLE = 127,
    // Types from 128 on belong to the platform maker.
    SMBIOS_TYPE_OEM_ROM_INFO = 193,
    SMBIOS_TYPE_OEM_SYSTEM_ID = 195,
    SMBIOS_TYPE_OEM_VERSION = 216,
    SMBIOS_TYPE_OEM_TPM_STATUS = 224,
    SMBIOS_TYPE_OEM_RESERVED_MEMORY = 229,
};

// Firmware types of the maker's version records (type 216).
enum SMBIOS_FIRMWARE_TYPE : int {
    SMBIOS_FW_SYSTEM_ROM = 1,
    SMBIOS_FW_BOOT_BLOCK = 3,
    SMBIOS_FW_POWER_PIC = 4,
    SMBIOS_FW_CPLD = 8,
    SMBIOS_FW_SPS = 9,
};

#pragma pack(push, 1)

struct SMBIOS_RECORD
{
    uint8_t Type;
    uint8_t Length;  // formatted length, header included
    uint16_t Handle; // little-endian, as the table holds it
};

struct SMBIOS_BIOS_INFO : SMBIOS_RECORD
{
    static constexpr SMBIOS_RECTYPE RecordType = SMBIOS_TYPE_BIOS_INFO;
    uint8_t Vendor; // texts are numbers into the string set
    uint8_t Version;
    uint16_t StartingSegment;
    uint8_t ReleaseDate;
    uint8_t RomSize;
    uint8_t Characteristics[8];
    uint8_t CharacteristicsExt[2];
    uint8_t MajorRelease;
    uint8_t MinorRelease;
    uint8_t EcMajorRelease;
    uint8_t EcMinorRelease;
};

struct SMBIOS_SYSTEM_INFO : SMBIOS_RECORD
{
    static constexpr SMBIOS_RECTYPE RecordType = SMBIOS_TYPE_SYSTEM_INFO;
    uint8_t Manufacturer;
    uint8_t ProductName;
    uint8_t Version;
    uint8_t SerialNumber;
    uint8_t UUID[16];
    uint8_t WakeUpType;
    uint8_t SKUNumber;
    uint8_t Family;
};

struct SMBIOS_OEM_TPM_STATUS : SMBIOS_RECORD
{
    static constexpr SMBIOS_RECTYPE RecordType = SMBIOS_TYPE_OEM_TPM_STATUS;
    uint8_t Status; // bit 0 enabled, 1 disabled, 2 measures option ROMs, 3 hidden
    uint8_t Reserved;
    uint8_t TpmType; // low 4 bits; 3 is a TCM
};

// One entry of a reserved-memory record (type 229), handed out as stored.
struct SMBIOS_OEM_RESERVED_MEMORY_AREA
{
    uint8_t Signature[4];
    uint8_t Data[12];
};

#pragma pack(pop)

// Offsets into the formatted areas, for the getters.
namespace smbios_offset {
// type 0
const int BiosVendor = 4, BiosVersion = 5, BiosDate = 8;
const int BiosMajor = 20, BiosMinor = 21, EcMajor = 22, EcMinor = 23;
// types 1 and 2 share the first four texts
const int Manufacturer = 4, Product = 5, Version = 6, Serial = 7;
const int SystemUuid = 8, SystemSku = 25, SystemFamily = 26;
// type 3
const int ChassisManufacturer = 4, ChassisSerial = 7, ChassisAssetTag = 8;
// type 193
const int RomBBDate = 6, RomName = 7, RomDate = 8, RomPowerPIC = 9;
const int RomCpldVersions = 10, RomCpldNames = 22, RomCpldCount = 6;
// type 195
const int SystemIdText = 4, PlatformId = 5;
// type 216
const int FirmwareType = 4, FirmwareName = 6, FirmwareVersion = 7;
const int FirmwareCpldVersion = 10, FirmwareSpsVersion = 9;
// type 224
const int TpmStatus = 4, TpmType = 6;
// type 229
const int ReservedAreas = 4, ReservedAreaSize = 16;
} // namespace smbios_offset

} // namespace zksrv
