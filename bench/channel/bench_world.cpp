/*
 * Sets up the simulator, the library and the login that the benchmark's operations run on. The
 * constructor builds a seed with two extra documents, starts the simulator with it, points the
 * device directory there, stores the repository file and only then initializes the library. After
 * that enter() and leave() open and close the channel and client for one mode at a time. The
 * destructor closes both before it terminates the library, while the simulator object still
 * exists.
 */
#include "bench_world.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "device_path_seam.h"
#include "dlexsecurity.h"
#include "dlexsecurity.internal.h"

namespace krt::bench {
namespace {

constexpr int kDevices = 4;
constexpr int kClearGeneration = 4;
constexpr int kSecuredGeneration = 5;

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// A document whose compact form is SIZE bytes or a little more.
Json::Value documentOf(size_t size, const std::string& path) {
  Json::Value doc;
  doc["@odata.id"] = path;
  doc["Name"] = "Benchmark document";
  doc["Items"] = Json::Value(Json::arrayValue);
  // Serialized once; the loop then adds up lengths itself instead of writing out the growing
  // document for each item. An item counts as its text, two quotes and a comma: item 0 has 32
  // characters and adds 35.
  size_t length = compact(doc).size();
  for (int i = 0; length < size; ++i) {
    std::string item = "item-" + std::to_string(i) + "-of-the-benchmark-document";
    length += item.size() + 3;
    doc["Items"].append(item);
  }
  return doc;
}

// The scenario Krt runs against, with the benchmark's two documents.
Json::Value scenario() {
  std::string path = std::string(KRT_SOURCE_DIR) + "/devhost/scenarios/krt.json";
  std::ifstream in(path);
  Json::Value seed;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in || !Json::parseFromStream(reader, in, &seed, &errors) || !seed["security"]["accounts"][0].isObject())
    throw std::runtime_error("cannot read the scenario " + path + " " + errors);
  Json::Value& resources = seed["redfish"]["resources"];
  resources[kSmallDocument]["@odata.id"] = kSmallDocument;
  resources[kSmallDocument]["Name"] = "Small benchmark document";
  resources[kLargeDocument] = documentOf(kLargeDocumentSize, kLargeDocument);
  return seed;
}

std::string makeDownloadDir(const std::string& fallback) {
  struct stat st {};
  if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) return fallback;
  // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
  // literal.
  char dir[] = "/dev/shm/krt-bench-XXXXXX";
  return ::mkdtemp(dir) ? std::string(dir) : fallback;
}

void useCredentials(const std::string& user, const std::string& password) {
  DLEX_CREDENTIALS c = {};
  c.Type = CredentialTypeUserNamePasswordPlain;
  // The struct takes non-const pointers into the caller's strings; the constructor passes members,
  // which outlive DlexTerminate().
  c.pszUserName = const_cast<char*>(user.c_str());
  c.pszPassword = const_cast<char*>(password.c_str());
  if (DlexUseCredentials(&c) != 0) throw std::runtime_error("DlexUseCredentials failed");
}

}  // namespace

BenchWorld::BenchWorld() {
  Json::Value seed = scenario();
  user_ = seed["security"]["accounts"][0]["user"].asString();
  password_ = seed["security"]["accounts"][0]["password"].asString();
  sim::VsksimOptions o;
  o.devices = kDevices;
  o.seed = compact(seed);
  sim_ = std::make_unique<sim::VsksimInstance>(o);
  sim::redirectDeviceDir(sim_->deviceDir());
  downloadDir_ = makeDownloadDir(sim_->folder());
  Json::Value put;
  put["name"] = kRepositoryFile;
  put["size"] = static_cast<Json::UInt64>(kRepositoryFileSize);
  put["pattern"] = "counter";
  sim_->command("repository_put", put);
  DlexInitialize(nullptr);
  started_ = true;
  useCredentials(user_, password_);
}

BenchWorld::~BenchWorld() {
  leave();
  if (started_) DlexTerminate();
  sim::redirectDeviceDir("");
  ::unlink(downloadPath().c_str());
  // rmdir takes only an empty directory, hence the unlink first. The fallback is the simulator's
  // own folder and is not removed here.
  if (downloadDir_ != sim_->folder()) ::rmdir(downloadDir_.c_str());
}

void BenchWorld::enter(bool secured) {
  // The old client and channel must be gone before the generation changes under them.
  leave();
  Json::Value set;
  set["set"]["generation"] = secured ? kSecuredGeneration : kClearGeneration;
  sim_->command("config", set);
  DLEXSEC::s_Generation = 0;  // learnt again from the simulator
  secured_ = secured;
  channel_ = std::make_unique<DLEX::Channel>(0);
  if (DlexPing(channel_->hChannel) != 0) throw std::runtime_error("the channel does not answer a ping");
  client_ = std::make_unique<redfish::Client>("local:");
  if (client_->Login(user_.c_str(), password_.c_str()) != 0) throw std::runtime_error("the Redfish login failed");
}

// Does nothing when nothing is open, so enter() and the destructor can call it in either state.
void BenchWorld::leave() {
  client_.reset();  // logs out
  if (channel_) channel_->Close();
  channel_.reset();
}

int BenchWorld::openSpareDevice() const {
  for (int d = 0; d < kDevices; ++d) {
    int fd = ::open(sim_->devicePath(d).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    // EBUSY means the device is held, so the next one is tried; another error ends the search. The
    // caller closes the descriptor it gets.
    if (errno != EBUSY) break;
  }
  throw std::runtime_error("no free device for the bare round trip");
}

long long BenchWorld::packets() {
  long long n = 0;
  Json::Value devices = sim_->counters()["devices"];
  // Summed over all devices, so packets count whichever descriptor wrote them.
  for (const auto& name : devices.getMemberNames()) n += devices[name]["writes"].asInt64();
  return n;
}

}  // namespace krt::bench
