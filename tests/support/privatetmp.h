// Gives the test process an empty /tmp of its own: a private mount namespace
// with a tmpfs on /tmp. Product code keeps its fixed /tmp paths (lock files);
// this way they meet neither the machine's files nor other tests' running at
// the same time. Children started afterwards share it. Call it before any
// thread starts (a global test environment, see PrivateTmpEnvironment).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace krt::test {

inline bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Empty on success, else why it failed. Root gets a mount namespace; any
// other user a user namespace too, mapping the user to itself.
inline std::string enterPrivateTmp()
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWUSER|CLONE_NEWNS): ") + std::strerror(errno);
        if (!writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return "cannot map the user into its namespace";
    }
    // Nothing mounted here may reach the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return std::string("mounting a tmpfs on /tmp: ") + std::strerror(errno);
    return std::string();
}

// Register with ::testing::AddGlobalTestEnvironment: every test of the binary
// then runs with its own /tmp, and the binary fails when it cannot have one.
class PrivateTmpEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::string failure = enterPrivateTmp();
        ASSERT_TRUE(failure.empty()) << "no private /tmp for this test: " << failure;
    }
};

} // namespace krt::test
