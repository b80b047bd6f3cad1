/*
 * Lets tests feed the SMBIOS reader from ordinary files: image bytes are read from fixtures,
 * written to temporary files and opened by path through ImageReader. RecordOffset joins these
 * steps to turn a handle into a place in the image. Files that can't be read or created throw, so
 * a test stops there instead of going on with an empty image.
 */
#include "smbios_image.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace smbios_test {

std::string FixturePath(const std::string& name)
{
    // The file need not exist; a test asks for a missing one on purpose.
    return std::string(KRT_SOURCE_DIR) + "/tests/fixtures/smbios/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempImage::TempImage(const std::vector<uint8_t>& bytes)
{
    // mkstemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/krt-smbios-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // Only the unique name is needed, as Rewrite opens the file again by path.
    close(fd);
    m_path = name;
    Rewrite(bytes);
}

TempImage::~TempImage()
{
    unlink(m_path.c_str());
}

void TempImage::Rewrite(const std::vector<uint8_t>& bytes) const
{
    // Truncating keeps the tail of a longer earlier image from staying behind a shorter one.
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + m_path);
}

int HandleOf(const zksrv::SMBIOS_RECORD* record)
{
    // -1 lies outside the 16-bit handles, so it can't be taken for a real one.
    return record ? record->Handle : -1;
}

std::vector<uint16_t> WalkHandles(zksrv::SMBIOS& reader)
{
    std::vector<uint16_t> handles;
    if (!reader.IsValid())
        return handles;
    // The table's first record, whatever its type.
    const zksrv::SMBIOS_RECORD* first = nullptr;
    // The records lie in one block, so the lowest address among the first records of the 256 types
    // is the start of the table.
    for (int type = 0; type < 256; ++type) {
        const zksrv::SMBIOS_RECORD* r = reader.GetFirstRecordOfType(type);
        if (r && (!first || r < first))
            first = r;
    }
    for (const zksrv::SMBIOS_RECORD* r = first; r; r = reader._GetNextRecord(r))
        handles.push_back(static_cast<uint16_t>(HandleOf(r)));
    return handles;
}

size_t RecordOffset(const std::vector<uint8_t>& image, uint16_t handle)
{
    TempImage file(image);
    ImageReader reader(file.Path());
    std::vector<uint16_t> walk = WalkHandles(reader);
    const zksrv::SMBIOS_RECORD* record = reader.GetRecordByHandle(handle);
    if (walk.empty() || !record)
        throw std::runtime_error("no record with that handle");
    const zksrv::SMBIOS_RECORD* first = reader.GetRecordByHandle(walk[0]);
    // The table starts after the 31-byte entry point, so the first record gives 31.
    return 31 + static_cast<size_t>(reinterpret_cast<const uint8_t*>(record) - reinterpret_cast<const uint8_t*>(first));
}

std::string Str(const char* text)
{
    // A null pointer gets its own text, so it can't pass for an empty string.
    return text ? std::string(text) : std::string("<null>");
}

std::string Str(const ustl::better_string<char>& text)
{
    return Str(text.c_str());
}

} // namespace smbios_test
