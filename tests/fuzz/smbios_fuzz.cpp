// An SMBIOS device image (entry point, then the table), loaded through the
// reader's seam and queried by every getter.
#include "memory_file.h"
#include "smbios.h"

#include <cstddef>
#include <cstdint>

namespace {

// Hands the base class a path chosen by the caller, so that the parser under test reads the fuzz
// input in place of a device.
class ImageReader : public zksrv::SMBIOS
{
public:
    explicit ImageReader(const char* path) : SMBIOS(false, path) {}
};

// Results are dropped, since a getter fails here by crashing or by tripping a sanitizer. It also
// runs on a reader that is not valid, so getters must cope with an image that did not load.
void Getters(zksrv::SMBIOS& r)
{
    r.GetRomVendor(), r.GetRomFamily(), r.GetRomDate(), r.GetRomMajorVersion(), r.GetRomMinorVersion();
    r.GetEcMajorVersion(), r.GetEcMinorVersion();
    r.GetSystemManufacturer(), r.GetSystemProductName(), r.GetSystemVersionString(), r.GetSystemSerialNumber();
    r.GetSystemUUID(), r.GetSystemSKU(), r.GetSystemFamily();
    r.GetBaseBoardManufacturer(), r.GetBaseBoardProduct(), r.GetBaseBoardVersionString();
    r.GetBaseBoardSerialNumber();
    r.GetChassisManufacturer(), r.GetChassisSerialNumber(), r.GetChassisAssetTag();
    r.GetOemRomName(), r.GetOemRomDate(), r.GetSystemId(), r.GetPlatformId(), r.GetPlatformIdString();
    r.GetTPMStatus(), r.IsTPMEnabled(), r.IsTPMDisabled(), r.IsTPMMeasuringOptionROMs(), r.IsTPMHidden();
    r.IsTPMInstalled(), r.GetTPMType(), r.IsTCMInstalled();
    r.GetRomVersionString(), r.GetBBDate(), r.GetPowerPICVersionString(), r.GetSPSVersionString();
    for (int i = 0; i < 4; ++i)
        r.GetCPLDName(i), r.GetCPLDVersion(i);
    r.GetReservedMemoryArea(0x4D454D52), r.GetReservedMemoryAreaList();
}

void Walks(zksrv::SMBIOS& r)
{
    // The whole walk from the table's first record, whatever its type.
    const zksrv::SMBIOS_RECORD* first = nullptr;
    // Records lie one after another in the table, so the lowest address among the first records of
    // each type is the table's start. If type 1 sits at offset 0 and type 0 at offset 60, type 0
    // is found first but type 1 replaces it.
    for (int type = 0; type < 256; ++type) {
        const zksrv::SMBIOS_RECORD* record = r.GetFirstRecordOfType(type);
        if (record != nullptr && (first == nullptr || record < first))
            first = record;
    }
    for (const zksrv::SMBIOS_RECORD* record = first; record != nullptr; record = r._GetNextRecord(record))
        for (int n = 0; n < 4; ++n)
            r.GetString(record, n);
    // Each look-up walks from the start: a few per type keep an input quick.
    for (int type = 0; type < 256; ++type) {
        int count = r.CountRecordsByType(type);
        // The bound goes one past the last record on purpose: with a count of 1, n takes 0 and 1,
        // and the second look-up asks for a record that is not there. With a count of 5 the cap
        // stops it after 0, 1 and 2.
        for (int n = 0; n <= count && n < 3; ++n)
            for (int s = 0; s < 3; ++s)
                r.GetString(r.GetRecordByType(type, n), s);
        r.GetRecordListByType(type);
    }
    for (int firmware = 0; firmware < 16; ++firmware) {
        int count = r.CountVersionRecordsByFirmwareType(firmware);
        for (int n = 0; n <= count && n < 3; ++n)
            r.GetVersionRecordByFirmwareType(firmware, n);
        r.GetVersionRecordListByFirmwareType(firmware);
    }
    for (uint16_t handle : {0, 1, 2, 0x10, 0xFFFE, 0xFFFF})
        r.GetRecordByHandle(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file serves all inputs. Write truncates it first, so a short input keeps no tail of a
    // longer one before it.
    static MemoryFile image;
    image.Write(data, size);
    ImageReader reader(image.Path().c_str());
    if (reader.IsValid())
        Walks(reader);
    Getters(reader);
    return 0;
}
