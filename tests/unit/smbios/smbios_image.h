// Test access to SMBIOS images: readers over a file of the test's choice,
// the committed fixtures and temporary images.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "smbios.h"

namespace smbios_test {

struct PathHolder
{
    std::string path;
};

// A reader of the image at path instead of the host's device.
class ImageReader : private PathHolder, public zksrv::SMBIOS
{
public:
    explicit ImageReader(const std::string& path, bool load = false)
        : PathHolder{path}, SMBIOS(load, PathHolder::path.c_str())
    {}
};

std::string FixturePath(const std::string& name);
std::vector<uint8_t> ReadFile(const std::string& path);

// A temporary file, removed when it goes.
class TempImage
{
public:
    explicit TempImage(const std::vector<uint8_t>& bytes);
    ~TempImage();
    TempImage(const TempImage&) = delete;
    TempImage& operator=(const TempImage&) = delete;
    void Rewrite(const std::vector<uint8_t>& bytes) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The record's handle, -1 for none (the field itself is unaligned).
int HandleOf(const zksrv::SMBIOS_RECORD* record);

// Handles of every record a walk from the table's first record visits.
std::vector<uint16_t> WalkHandles(zksrv::SMBIOS& reader);

// Offset of the record with the handle in an image (entry point included).
size_t RecordOffset(const std::vector<uint8_t>& image, uint16_t handle);

std::string Str(const char* text);
std::string Str(const ustl::better_string<char>& text);

} // namespace smbios_test
