// What the stand-in host answers to Krt's lower layers, step by step. The
// management job itself (the update service) is not built yet; this shows the
// layers it will stand on, against the simulated management processor: its
// status, a secured and logged-in channel, a repository download, a Redfish
// session and the host's SMBIOS table.
#include "dlexapi.h"
#include "dlexsecurity.h"
#include "redfish.h"
#include "smbios.h"
#include "tulk.cmd.getoem.h"
#include "tulk.cmd.getstatus.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Shared by all the steps below; main turns it into the closing line and the exit code.
int failures = 0;

// A failed step is counted but does not end the run, so the later layers are still tried and
// reported.
void step(bool ok, const char* what) {
  std::printf("  [%s] %s\n", ok ? " ok " : "FAIL", what);
  if (!ok) ++failures;
}

// Only the generation decides the step: it must be above 0. Firmware version and security state
// are printed for the reader and fail nothing.
void showManagementProcessor() {
  std::printf("Management processor\n");
  const int generation = Vsk::GetGeneration(nullptr);
  const int state = Vsk::GetSecurityState(nullptr);
  const ustl::better_string<char> version = Vsk::GetFirmwareVersionString(nullptr);
  std::printf("  generation %d, firmware %s, security state %d\n", generation, version.c_str(), state);
  step(generation > 0, "status command answered");
}

// The credentials are handed over first because creating the channel also logs in with them.
void useSecuredChannel(const char* user, const char* password) {
  std::printf("Secured channel\n");
  DLEX_CREDENTIALS credentials = {};
  credentials.Type = CredentialTypeUserNamePasswordPlain;
  // The struct's fields are plain char pointers, so const must be cast away. The pointers lead to
  // the caller's own text, not to a copy made here.
  credentials.pszUserName = const_cast<char*>(user);
  credentials.pszPassword = const_cast<char*>(password);
  step(DlexUseCredentials(&credentials) == 0, "credentials taken");
  HCHANNEL channel = nullptr;
  step(DlexCreate(&channel) == 0, "channel negotiated and logged in");
  // Without a channel the ping is not sent and the step counts as failed.
  step(channel != nullptr && DlexPing(channel) == 0, "encrypted ping answered");
  // Starts at 0 so that the line below prints a defined value even when the call fails before
  // writing one.
  uint32_t privileges = 0;
  step(DlexGetUserPrivileges(&privileges) == 0, "privileges read");
  std::printf("  user privileges 0x%08x\n", privileges);
  if (channel != nullptr) DlexClose(channel);
}

void downloadFromRepository(const char* name) {
  std::printf("Component repository\n");
  const char* path = "/var/tmp/krt-demo-download";
  step(Vsk::GetFileFromRepo(nullptr, name, path) == 0, "file downloaded over the channel");
  struct stat st;
  // The cast makes the argument fit %lld whatever width st_size has on the platform.
  if (stat(path, &st) == 0) std::printf("  %s: %lld bytes\n", name, static_cast<long long>(st.st_size));
}

void useRedfish(const char* user, const char* password) {
  std::printf("Redfish over the channel\n");
  redfish::Client client("local:");
  step(client.Login(user, password) == 0, "session opened");
  redfish::Response response;
  const int result = client.Transaction("GET", "/redfish/v1/", nullptr, nullptr, 0, &response);
  // Both must hold: result tells whether the exchange worked, StatusCode what the service
  // answered. A 404 delivered with result 0 still fails the step.
  step(result == 0 && response.StatusCode == 200, "GET /redfish/v1/ answered 200");
  std::printf("  %s\n", response.Body.c_str());
  step(client.Logout() == 0, "session closed");
}

void readSmbios() {
  std::printf("SMBIOS table\n");
  zksrv::SMBIOS table(true);
  step(table.IsValid(), "table read from the host device");
  std::printf("  %s %s, BIOS %s %s\n", table.GetSystemManufacturer(), table.GetSystemProductName(),
              table.GetRomFamily(), table.GetRomDate());
}

}  // namespace

// The user name and the repository file may be given as arguments; the password comes from the
// environment alone.
int main(int argc, char** argv) {
  const char* user = argc > 1 ? argv[1] : "krtdemo";
  const char* password = std::getenv("KRT_DEMO_PASSWORD");
  const char* repositoryFile = argc > 2 ? argv[2] : "cp045123.compsig";
  // Checked before DlexInitialize, so there is nothing to terminate on this way out. Exit code 2
  // tells a missing setup from the 1 of a failed step.
  if (password == nullptr) {
    std::fprintf(stderr, "foundation_demo: set KRT_DEMO_PASSWORD\n");
    return 2;
  }
  // Encloses every layer's work; each function below ends its own channel or session before
  // DlexTerminate runs.
  DlexInitialize(nullptr);
  showManagementProcessor();
  useSecuredChannel(user, password);
  downloadFromRepository(repositoryFile);
  useRedfish(user, password);
  readSmbios();
  DlexTerminate();
  std::printf("%s\n", failures == 0 ? "All steps passed." : "Some steps failed.");
  return failures == 0 ? 0 : 1;
}
