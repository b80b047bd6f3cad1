// What the figures run against: one vsksim on the scenario Krt runs against
// (devhost/scenarios/krt.json, its account) with an 8 MiB repository file and
// a small and a 64 KiB Redfish document, and, per mode (clear: generation 4,
// secured: generation 5), a library channel and a logged-in Redfish client.
#pragma once
#include <memory>
#include <string>

#include "dlexapi.h"
#include "redfish.h"
#include "vsksim_instance.h"

namespace krt::bench {

constexpr const char* kRepositoryFile = "bench-8mib.bin";
constexpr size_t kRepositoryFileSize = 8u << 20;
constexpr const char* kSmallDocument = "/redfish/v1/Bench/Small/";
constexpr const char* kLargeDocument = "/redfish/v1/Bench/Large/";
constexpr size_t kLargeDocumentSize = 64u << 10;

class BenchWorld {
 public:
  BenchWorld();
  ~BenchWorld();
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  // Switches the simulator to the generation of the mode and opens a fresh,
  // prepared channel and a logged-in client for it.
  void enter(bool secured);
  void leave();

  bool secured() const { return secured_; }
  DLEX::Channel& channel() { return *channel_; }
  redfish::Client& client() { return *client_; }
  sim::VsksimInstance& simulator() { return *sim_; }
  // Opens a device that neither the channel nor the client holds; throws
  // when there is none.
  int openSpareDevice() const;
  // In memory where the machine has a tmpfs at /dev/shm, as the host's own
  // temporary folders are: the figure is the channel's, not a disk's.
  std::string downloadPath() const { return downloadDir_ + "/download.bin"; }
  // Device writes since the last resetPackets: the request packets.
  void resetPackets() { sim_->resetCounters(); }
  long long packets();

 private:
  std::unique_ptr<sim::VsksimInstance> sim_;
  std::unique_ptr<DLEX::Channel> channel_;
  std::unique_ptr<redfish::Client> client_;
  std::string downloadDir_;
  std::string user_, password_;
  bool secured_ = false;
  bool started_ = false;
};

}  // namespace krt::bench
