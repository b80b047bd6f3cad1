// devhost/enter: what runs inside sees the stand-in host, and the machine
// outside is the same afterwards, also after a failure or a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kEnter = std::string(KRT_SOURCE_DIR) + "/devhost/enter";

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

pid_t spawn(const std::vector<std::string>& args, int* outFd) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KRT_BUILD_DIR", KRT_BINARY_DIR, 1);
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  *outFd = pipeFds[0];
  return pid;
}

Outcome finish(pid_t pid, int fd) {
  Outcome r;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) r.output.append(buf, static_cast<size_t>(n));
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

Outcome enter(std::vector<std::string> args) {
  args.insert(args.begin(), kEnter);
  int fd = -1;
  pid_t pid = spawn(args, &fd);
  return finish(pid, fd);
}

// Anything the sandbox could have left in this mount namespace.
std::vector<std::string> sandboxMounts() {
  std::ifstream in("/proc/self/mountinfo");
  std::vector<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" /vmfs") != std::string::npos || line.find("krt-root") != std::string::npos ||
        line.find("/.oldroot") != std::string::npos)
      found.push_back(line);
  }
  return found;
}

bool processRunning(const std::string& cmdline) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto& c : text)
      if (c == '\0') c = ' ';
    if (text.rfind(cmdline, 0) == 0) return true;
  }
  return false;
}

std::string unique(const std::string& stem) { return stem + "-" + std::to_string(::getpid()); }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(Enter, TheCommandSeesTheDevicesAndItsOwnHostFolders) {
  bool vmfsBefore = exists("/vmfs");
  std::string marker = unique("marker");
  std::string script =
      "ls /vmfs/devices/char/vmkdriver; touch /opt/krt/" + marker + " /tmp/" + marker +
      " && ls /opt/krt; echo \"control=$VSKSIM_CONTROL\"; echo \"path=$PATH\"; "
      "vsksimctl '{\"cmd\":\"ping\"}'";
  Outcome r = enter({"--devices", "3", "--", "/bin/sh", "-c", script});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"zkvsk-d0ccb0\n", "zkvsk-d0ccb1\n", "zkvsk-d0ccb2\n"})
    EXPECT_NE(r.output.find(name), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("zkvsk-d0ccb3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(marker + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("control=/"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("path=" + std::string(KRT_SOURCE_DIR) + "/devhost/bin:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"ok\":true"), std::string::npos) << r.output;

  EXPECT_FALSE(exists("/opt/krt/" + marker));
  EXPECT_FALSE(exists("/tmp/" + marker));
  EXPECT_EQ(exists("/vmfs"), vmfsBefore);
  EXPECT_TRUE(sandboxMounts().empty());
}

TEST(Enter, SyslogMessagesLandInTheCatchersFile) {
  std::string script =
      "logger -t auditLog -p local1.info 'one line' && sleep 0.2 && cat \"$KRT_SYSLOG_FILE\"";
  Outcome r = enter({"--", "/bin/sh", "-c", script});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("<142>"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("auditLog"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("one line"), std::string::npos) << r.output;
}

TEST(Enter, TheProductDeviceLayerReachesTheSimulatorAtTheRealPath) {
  Outcome r = enter({"--devices", "2", "--", ZKCI_PROBE_PATH});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ping ok"), std::string::npos) << r.output;
}

TEST(Enter, TheSmbiosDeviceHoldsTheFixtureTable) {
  const std::string fixture = std::string(KRT_SOURCE_DIR) + "/tests/fixtures/smbios/smbios.bin";
  Outcome r = enter({"--", "/usr/bin/cmp", fixture, "/vmfs/devices/char/mem/smbios"});
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Enter, AFailingCommandGivesItsStatusAndLeavesNoMount) {
  std::string marker = unique("failed");
  Outcome r = enter({"--", "/bin/sh", "-c", "touch /tmp/" + marker + "; exit 3"});
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_FALSE(exists("/tmp/" + marker));
  EXPECT_TRUE(sandboxMounts().empty());

  Outcome missing = enter({"--", "/nonexistent/command"});
  EXPECT_EQ(missing.status, 127) << missing.output;
  EXPECT_TRUE(sandboxMounts().empty());

  Outcome usage = enter({"--devices", "x", "--", "true"});
  EXPECT_NE(usage.status, 0);
}

TEST(Enter, ASignalEndsTheRunAndNothingStaysBehind) {
  // Unique to this run: another sandbox on the machine may be sleeping too.
  std::string naps = "31." + std::to_string(::getpid());
  int fd = -1;
  pid_t pid = spawn({kEnter, "--", "/bin/sleep", naps}, &fd);
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!processRunning("/bin/sleep " + naps) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(processRunning("/bin/sleep " + naps));
  ::kill(pid, SIGTERM);
  Outcome r = finish(pid, fd);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.output;
  EXPECT_FALSE(processRunning("/bin/sleep " + naps));
  EXPECT_TRUE(sandboxMounts().empty());
}
