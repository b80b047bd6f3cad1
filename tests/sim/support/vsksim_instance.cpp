/*
 * Runs vsksim as a child process on a temporary folder and talks to it over a Unix socket, one
 * JSON object per line. The constructor forks it and polls until the mount and the socket both
 * work; after that, command() goes through control(), and the counter readers go through
 * command(). pid_, controlFd_ and folder_ double as state: -1 or empty means already released,
 * which lets cleanup() follow a failed start or an explicit stop(). Replies are matched to
 * requests only by their order on the one connection, so calls must not overlap.
 */
#include "vsksim_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace krt::sim {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr auto kStep = std::chrono::milliseconds(10);

std::string oneLine(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    // No indentation keeps the value on a single line; control() uses the newline as the end of a
    // message.
    b["indentation"] = "";
    return Json::writeString(b, v);
}

Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value v;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors))
        throw std::runtime_error("vsksim control: bad reply: " + errors);
    return v;
}

// Mount points are octal-escaped in mountinfo.
std::string unescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // In "a\040b" the backslash at index 1 takes "040", which is 32 in base 8, a space, and i
        // skips the three digits. A backslash with fewer than three characters after it is copied
        // as it is.
        if (s[i] == '\\' && i + 3 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

bool VsksimInstance::isMounted(const std::string& dir)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint;
        // The mount point is the fifth field. Extraction splits at blanks, which works because a
        // blank inside a path arrives escaped. The comparison is by exact text, so a trailing
        // slash in dir would never match.
        fields >> id >> parent >> devno >> root >> mountPoint;
        if (unescapeMountField(mountPoint) == dir)
            return true;
    }
    return false;
}

VsksimInstance::VsksimInstance(const VsksimOptions& options)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/krt-vsksim-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = tmpl;
    deviceDir_ = folder_ + "/devices";
    socket_ = folder_ + "/control.sock";
    std::filesystem::create_directory(deviceDir_);
    // A constructor that throws gets no destructor call, so the child, the mount and the folder
    // have to be released here before the exception goes on.
    try {
        start(options);
        waitReady();
    } catch (...) {
        cleanup();
        throw;
    }
}

VsksimInstance::~VsksimInstance()
{
    cleanup();
}

std::string VsksimInstance::devicePath(int device) const
{
    return deviceDir_ + "/zkvsk-d0ccb" + std::to_string(device);
}

void VsksimInstance::start(const VsksimOptions& o)
{
    std::vector<std::string> args = {VSKSIM_PATH,
                                     "--mount",
                                     deviceDir_,
                                     "--devices",
                                     std::to_string(o.devices),
                                     "--control",
                                     socket_,
                                     "--driver-wait",
                                     std::to_string(o.driverWaitMs)};
    if (!o.poll)
        args.push_back("--no-poll");
    if (!o.seed.empty()) {
        std::string seed = folder_ + "/seed.json";
        // The temporary stream is flushed and closed at the end of this statement, so the seed
        // file is complete before vsksim is forked.
        std::ofstream(seed) << o.seed;
        args.push_back("--seed");
        args.push_back(seed);
    }
    if (o.state) {
        args.push_back("--state");
        args.push_back(statePath());
    }
    if (!o.http.empty()) {
        args.push_back("--http");
        args.push_back(o.http);
    }
    // These pointers refer to the strings in args, so args must not change from here until execv.
    // Building the list before the fork also spares the child any allocation.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // Should the test die, vsksim gets SIGTERM and unmounts.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // pid shows that case. The death signal follows the thread that forked, so that thread has
        // to outlive the instance's use.
        if (::getppid() != parent)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

void VsksimInstance::waitReady()
{
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped and its pid may be reused, so stop() must not signal it.
            pid_ = -1;
            // This is the raw wait status, not the exit code: a failed execv exits with 127 and is
            // reported as 127 * 256 = 32512.
            throw std::runtime_error("vsksim ended at start (status " + std::to_string(status) + ")");
        }
        // Neither condition implies the other, so both are awaited; the ping then proves that
        // requests are answered, not just that the socket accepts.
        if (isMounted(deviceDir_) && connectControl()) {
            command("ping");
            return;
        }
        std::this_thread::sleep_for(kStep);
    }
    throw std::runtime_error("vsksim did not come up");
}

bool VsksimInstance::connectControl()
{
    // The connection is kept for the life of the instance, so repeated calls from waitReady() and
    // control() cost nothing.
    if (controlFd_ >= 0)
        return true;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr starts zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    controlFd_ = fd;
    return true;
}

Json::Value VsksimInstance::control(const Json::Value& request)
{
    if (!connectControl())
        throw std::runtime_error("vsksim control socket not reachable");
    std::string line = oneLine(request) + "\n";
    // MSG_NOSIGNAL turns a vanished vsksim into an error return, where SIGPIPE would end the whole
    // test process. A partial send counts as a failure too.
    if (::send(controlFd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("vsksim control: send failed");
    size_t nl;
    // One recv may bring part of a line or more than one, so bytes gather in pending_ until a
    // newline is there. What follows the newline stays for the next call.
    while ((nl = pending_.find('\n')) == std::string::npos) {
        char buf[65536];
        ssize_t n = ::recv(controlFd_, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("vsksim control: connection closed");
        pending_.append(buf, static_cast<size_t>(n));
    }
    std::string reply = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    return parse(reply);
}

Json::Value VsksimInstance::command(const std::string& cmd, Json::Value args)
{
    args["cmd"] = cmd;
    Json::Value reply = control(args);
    // A reply without "ok" reads as null, which converts to false, so it throws as well.
    if (!reply["ok"].asBool())
        throw std::runtime_error("vsksim " + cmd + ": " + reply["error"].asString());
    return reply;
}

void VsksimInstance::fault(Json::Value fault)
{
    command("fault", std::move(fault));
}

size_t VsksimInstance::heldDevicesSettled()
{
    size_t held = command("held")["devices"].size();
    // 50 rounds of 20 ms bound the wait. The last count is returned either way, so a nonzero
    // result means devices were still held at the end.
    for (int i = 0; i < 50 && held != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = command("held")["devices"].size();
    }
    return held;
}

Json::Value VsksimInstance::counters()
{
    return command("counters")["counters"];
}

void VsksimInstance::resetCounters()
{
    command("reset_counters");
}

int64_t VsksimInstance::named(const std::string& name)
{
    // A counter that is absent from the reply reads as 0.
    return counters()["named"].get(name, 0).asInt64();
}

int64_t VsksimInstance::requests(uint16_t command)
{
    int64_t n = 0;
    Json::Value devices = counters()["devices"];
    // Commands are keyed by their decimal text, so 0x10 is looked up as "16"; a device without
    // that key adds 0.
    for (const auto& d : devices)
        n += d["commands"]["0"].get(std::to_string(command), 0).asInt64();
    return n;
}

std::vector<std::pair<int, int>> VsksimInstance::openLog()
{
    std::vector<std::pair<int, int>> log;
    // The named copy keeps the array alive through the loop; iterating over a member of the
    // temporary would leave it dangling.
    Json::Value all = counters();
    for (const auto& e : all["open_log"])
        log.emplace_back(e["device"].asInt(), e["errno"].asInt());
    return log;
}

int VsksimInstance::stop()
{
    if (controlFd_ >= 0)
        ::close(controlFd_);
    controlFd_ = -1;
    // Nothing is running, either because it never started or because it was already stopped, so a
    // second call returns -1.
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        // After the limit SIGKILL cannot be ignored, so the blocking wait reaps the child. A
        // killed vsksim cannot unmount by itself, which leaves that to cleanup().
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(kStep);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void VsksimInstance::cleanup()
{
    stop();
    if (folder_.empty())
        return;
    // fusermount's own watcher may still be on its way; never leave a mount.
    for (int i = 0; i < 100 && isMounted(deviceDir_); ++i)
        std::this_thread::sleep_for(kStep);
    // After about a second of waiting, a lazy unmount detaches the folder even while something
    // still uses it.
    if (isMounted(deviceDir_))
        ::umount2(deviceDir_.c_str(), MNT_DETACH);
    // Removing the tree while still mounted would reach into the served devices, so the folder is
    // then left behind. The error_code form does not throw on file system errors, which matters
    // because this also runs from the destructor.
    if (!isMounted(deviceDir_)) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // An empty name makes a later cleanup() return early.
    folder_.clear();
}

} // namespace krt::sim
