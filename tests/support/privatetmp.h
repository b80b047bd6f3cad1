// Gives the test process an empty /tmp and /run of its own: a private mount
// namespace with a tmpfs on each. Product code keeps its fixed paths there
// (lock files, its run folder); this way they meet neither the machine's
// files nor other tests' running at the same time. What the test itself
// needs under them (the checkout, the build tree, TMPDIR, the working
// folder) is bound back into the fresh tmpfs at its own path, so a tree
// cloned under /tmp still runs. Children started afterwards share it. Call it
// before any thread starts (a global test environment, see
// PrivateTmpEnvironment).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(KRT_SOURCE_DIR) || !defined(KRT_BINARY_DIR)
#error "privatetmp.h needs KRT_SOURCE_DIR and KRT_BINARY_DIR (krt_test defines them)"
#endif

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

// A folder below /tmp that must stay reachable, held open across the mount.
struct KeptFolder
{
    std::string path;
    int fd = -1;
};

inline bool isBelow(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The real paths of PATHS that lie below TOP, outermost only (one inside
// another comes along with it), each opened before the tmpfs hides it.
inline std::vector<KeptFolder> openKeptFolders(const std::vector<std::string>& paths, const std::string& top)
{
    std::vector<std::string> real;
    for (const std::string& path : paths) {
        char resolved[PATH_MAX];
        if (path.empty() || !::realpath(path.c_str(), resolved) || !isBelow(resolved, top))
            continue;
        real.emplace_back(resolved);
    }
    std::sort(real.begin(), real.end());
    real.erase(std::unique(real.begin(), real.end()), real.end());
    std::vector<KeptFolder> kept;
    for (const std::string& path : real) {
        const auto holds = [&path](const std::string& other) { return isBelow(path, other); };
        if (std::any_of(real.begin(), real.end(), holds))
            continue;
        const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            kept.push_back({path, fd});
    }
    return kept;
}

inline void closeKeptFolders(const std::vector<KeptFolder>& kept)
{
    for (const KeptFolder& folder : kept)
        ::close(folder.fd);
}

// Makes PATH and its missing parents on the fresh tmpfs.
inline bool makeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Krt's default staging folder, which the product makes and empties itself.
inline const char kDefaultStagingFolder[] = "/tmp/krt/stagingdirectory";

// Whether the folder is already such an overlay (entered once before): one
// stacked on another only repeats it, and the kernel stacks two at most.
inline bool isOverlay(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == OVERLAYFS_SUPER_MAGIC;
}

// A kept folder that holds Krt's default staging folder (a checkout at
// /tmp/krt) comes back as an overlay whose changes stay in this namespace:
// parallel tests never share that folder and the tree never gets Krt's files.
inline bool overlayBack(const KeptFolder& folder, const std::string& source)
{
    const std::string layer = "/tmp/.krt-layer" + std::to_string(folder.fd);
    if (!makeFolders(layer + "/lower") || !makeFolders(layer + "/upper") || !makeFolders(layer + "/work"))
        return false;
    // The overlay takes no descriptor's path as its lower folder: a bind first.
    if (::mount(source.c_str(), (layer + "/lower").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    const std::string options = "lowerdir=" + layer + "/lower,upperdir=" + layer + "/upper,workdir=" + layer + "/work";
    return ::mount("krt-tree", folder.path.c_str(), "overlay", 0, options.c_str()) == 0;
}

// Empty on success, else why it failed.
inline std::string bindBack(const std::vector<KeptFolder>& kept)
{
    for (const KeptFolder& folder : kept) {
        const std::string source = "/proc/self/fd/" + std::to_string(folder.fd);
        if (!makeFolders(folder.path))
            return "making " + folder.path + " in the private /tmp: " + std::strerror(errno);
        if (isBelow(kDefaultStagingFolder, folder.path) && !isOverlay(folder.fd)) {
            if (!overlayBack(folder, source))
                return "an overlay of " + folder.path + " in the private /tmp: " + std::strerror(errno);
            continue;
        }
        if (::mount(source.c_str(), folder.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return "binding " + folder.path + " into the private /tmp: " + std::strerror(errno);
    }
    return std::string();
}

// What a test binary reaches by path: its checkout, its build tree, TMPDIR
// and the folder it was started in.
inline std::vector<std::string> foldersTheTestNeeds()
{
    std::vector<std::string> folders{KRT_SOURCE_DIR, KRT_BINARY_DIR};
    if (const char* tmpdir = ::getenv("TMPDIR"))
        folders.emplace_back(tmpdir);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd))
        folders.emplace_back(cwd);
    return folders;
}

// Empty on success, else why it failed. Root gets a mount namespace; any
// other user a user namespace too, mapping the user to itself.
inline std::string enterPrivateTmp(const std::vector<std::string>& keep = foldersTheTestNeeds())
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
    // The shared /tmp, and /run, which only root may write.
    const struct
    {
        const char* top;
        const char* options;
    } fresh[] = {{"/tmp", "mode=1777"}, {"/run", "mode=0755"}};
    for (const auto& folder : fresh) {
        // Opened in the new namespace: a bind takes its source from there.
        const std::vector<KeptFolder> kept = openKeptFolders(keep, folder.top);
        std::string failure;
        if (::mount("tmpfs", folder.top, "tmpfs", MS_NOSUID | MS_NODEV, folder.options) != 0)
            failure = std::string("mounting a tmpfs on ") + folder.top + ": " + std::strerror(errno);
        else
            failure = bindBack(kept);
        closeKeptFolders(kept);
        if (!failure.empty())
            return failure;
    }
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
