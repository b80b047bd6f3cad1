// A device file opened and driven with plain system calls.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace krt::sim {

inline std::vector<uint8_t> packet(uint16_t size, uint16_t sequence, uint16_t command, uint8_t service = 0)
{
    std::vector<uint8_t> p(size, 0);
    p[0] = static_cast<uint8_t>(size);
    p[1] = static_cast<uint8_t>(size >> 8);
    p[2] = static_cast<uint8_t>(sequence);
    p[3] = static_cast<uint8_t>(sequence >> 8);
    p[4] = static_cast<uint8_t>(command);
    p[5] = static_cast<uint8_t>(command >> 8);
    p[6] = service;
    return p;
}

inline uint16_t u16(const std::vector<uint8_t>& p, size_t off)
{
    return static_cast<uint16_t>(p.at(off) | (p.at(off + 1) << 8));
}

inline uint32_t u32(const std::vector<uint8_t>& p, size_t off)
{
    return u16(p, off) | (static_cast<uint32_t>(u16(p, off + 2)) << 16);
}

class RawDevice
{
public:
    explicit RawDevice(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_EXCL)), error_(errno) {}
    ~RawDevice()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int openError() const { return fd_ >= 0 ? 0 : error_; }
    int fd() const { return fd_; }

    // 0 or errno.
    int write(const std::vector<uint8_t>& p)
    {
        return ::write(fd_, p.data(), p.size()) == static_cast<ssize_t>(p.size()) ? 0 : errno;
    }
    // The packet read, empty with *error set on failure.
    std::vector<uint8_t> read(size_t capacity = 4096, int* error = nullptr)
    {
        std::vector<uint8_t> buf(capacity);
        ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (error)
            *error = n < 0 ? errno : 0;
        buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return buf;
    }
    short poll(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 ? p.revents : 0;
    }

private:
    int fd_;
    int error_;
};

} // namespace krt::sim
