// Reader of the machine's SMBIOS structure table.
//
// The table is read once into memory and indexed by record type. Every record
// and text pointer handed out points into that copy and lives as long as the
// reader. A reader that holds no table tries to load it again on each query.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "smbios.records.h"
#include "ustl.h"

namespace zksrv {

class SMBIOS
{
public:
    typedef ustl::vector<const SMBIOS_RECORD*> RecordList;
    typedef ustl::vector<const SMBIOS_OEM_RESERVED_MEMORY_AREA*> ReservedMemoryAreaList;

    static const char EmptyString[];
    static const unsigned char EmptyGUID[16];
    // The host's SMBIOS device: the 31-byte entry point, then the table.
    static const char DevicePath[];

    explicit SMBIOS(bool load = false);
    ~SMBIOS();
    SMBIOS(const SMBIOS&) = delete;
    SMBIOS& operator=(const SMBIOS&) = delete;

    bool Load();
    bool IsValid();
    bool LoadVMware();
    void CountRecordsAndCreateIndex();

    // These work on what is loaded and never load.
    const char* GetString(const SMBIOS_RECORD* record, int number) const;
    const SMBIOS_RECORD* GetFirstRecordOfType(int type) const;
    const SMBIOS_RECORD* _GetNextRecord(const SMBIOS_RECORD* record) const;

    const SMBIOS_RECORD* GetRecordByType(int type, int n);
    template <class T>
    const T* GetRecordByType(int n)
    {
        return static_cast<const T*>(GetRecordByType(T::RecordType, n));
    }
    const SMBIOS_RECORD* GetRecordByHandle(uint16_t handle);
    int CountRecordsByType(int type);
    const SMBIOS_RECORD* GetVersionRecordByFirmwareType(int firmwareType, int n);
    int CountVersionRecordsByFirmwareType(int firmwareType);
    RecordList GetRecordListByType(int type);
    RecordList GetVersionRecordListByFirmwareType(int firmwareType);
    const SMBIOS_OEM_RESERVED_MEMORY_AREA* GetReservedMemoryArea(uint32_t signature);
    ReservedMemoryAreaList GetReservedMemoryAreaList();

    const char* GetRomVendor();
    const char* GetRomFamily();
    const char* GetRomDate();
    uint8_t GetRomMajorVersion();
    uint8_t GetRomMinorVersion();
    uint8_t GetEcMajorVersion();
    uint8_t GetEcMinorVersion();

    const char* GetSystemManufacturer();
    const char* GetSystemProductName();
    const char* GetSystemVersionString();
    const char* GetSystemSerialNumber();
    const unsigned char* GetSystemUUID();
    const char* GetSystemSKU();
    const char* GetSystemFamily();

    const char* GetBaseBoardManufacturer();
    const char* GetBaseBoardProduct();
    const char* GetBaseBoardVersionString();
    const char* GetBaseBoardSerialNumber();

    const char* GetChassisManufacturer();
    const char* GetChassisSerialNumber();
    const char* GetChassisAssetTag();

    const char* GetOemRomName();
    const char* GetOemRomDate();
    const char* GetSystemId();
    uint16_t GetPlatformId();
    ustl::better_string<char> GetPlatformIdString();

    uint8_t GetTPMStatus();
    bool IsTPMEnabled();
    bool IsTPMDisabled();
    bool IsTPMMeasuringOptionROMs();
    bool IsTPMHidden();
    bool IsTPMInstalled();
    uint8_t GetTPMType();
    bool IsTCMInstalled();

    ustl::better_string<char> GetRomVersionString();
    ustl::better_string<char> GetBBDate();
    const char* GetPowerPICVersionString();
    const char* GetCPLDName(int i);
    uint16_t GetCPLDVersion(int i);
    ustl::better_string<char> GetSPSVersionString();

protected:
    // Reads another file in place of DevicePath (tests hand in their images).
    SMBIOS(bool load, const char* devicePath);

private:
    void FreeTable();
    bool LoadDevice();
    void ReadTable(FILE* device, size_t length);
    void LoadFromPhysicalMemory();
    const uint8_t* RecordEnd(const SMBIOS_RECORD* record) const;
    const SMBIOS_RECORD* FirstFittingRecord() const;
    const SMBIOS_RECORD* FirstLoadedRecordOfType(int type);
    const SMBIOS_RECORD* FirmwareRecord(int firmwareType, int n);
    const char* Text(int type, int offset);
    uint8_t Byte(int type, int offset);
    bool TPMBit(int bit);

    uint8_t* m_pTable;
    int32_t m_nTableLength;
    int32_t m_nRecordCount;
    const SMBIOS_RECORD** m_pTypeIndex;
    const char* m_pszDevicePath;
};

// The process's reader, made without loading.
extern SMBIOS SMBios;

} // namespace zksrv
