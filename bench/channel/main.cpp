// channel_bench [--rounds N] [--seconds S] [--only TEXT]
//
// Starts one vsksim, then runs every figure for about S seconds in each of N
// rounds, the clear and the secured figures in alternating order, and prints
// min/median/max over the rounds. Within a round each figure runs in a few
// slices, taking turns with the figures it is compared with, and ratios
// compare figures of the same round: a loaded machine still compares like
// with like. Run it pinned to one
// CPU (bench/run-channel does): the simulator inherits the pinning, and
// unpinned figures mostly measure cross-CPU wake-ups.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_world.h"
#include "cpu_clock.h"
#include "figure_table.h"
#include "gcm_profile.h"
#include "operations.h"
#include "series.h"

using namespace krt::bench;

namespace {

struct Options {
  int rounds = 5;
  double seconds = 0.4;
  int slices = 3;    // turns of each figure per round and mode
  std::string only;  // figures whose name holds it (and their bases)
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      o.rounds = std::atoi(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      o.seconds = std::atof(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else {
      throw std::invalid_argument("usage: channel_bench [--rounds N] [--seconds S] [--only TEXT]");
    }
  }
  if (o.rounds < 1 || o.seconds <= 0) throw std::invalid_argument("rounds and seconds must be positive");
  return o;
}

std::string pinning() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "unknown";
  if (CPU_COUNT(&set) != 1) return "NOT pinned (" + std::to_string(CPU_COUNT(&set)) + " CPUs): figures say little";
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) return "client and vsksim pinned to CPU " + std::to_string(c);
  return "unknown";
}

// Repeats OP for about SECONDS (at least once) and samples both CPU clocks.
template <class Op>
Sample measure(BenchWorld& world, const CpuClock& cpu, double seconds, Op op) {
  world.resetPackets();
  Sample s;
  CpuTimes before = cpu.now();
  auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> spent{};
  do {
    s.bytes += op();
    ++s.ops;
    spent = std::chrono::steady_clock::now() - start;
  } while (spent.count() < seconds);
  CpuTimes after = cpu.now();
  s.seconds = spent.count();
  s.clientCpu = after.client - before.client;
  s.simulatorCpu = after.simulator - before.simulator;
  s.packets = world.packets();
  return s;
}

Sample run(Figure figure, BenchWorld& world, const CpuClock& cpu, double seconds) {
  switch (figure) {
    case Figure::BareRoundTrip: {
      int fd = world.openSpareDevice();
      Sample s = measure(world, cpu, seconds, [fd] { return bareRoundTrip(fd); });
      ::close(fd);
      return s;
    }
    case Figure::Ping:
      return measure(world, cpu, seconds, [&] { return libraryPing(world); });
    case Figure::SmallCommand:
      return measure(world, cpu, seconds, [&] { return smallCommand(world); });
    case Figure::Download:
      return measure(world, cpu, seconds, [&] { return download(world); });
    case Figure::GetSmall:
      return measure(world, cpu, seconds, [&] { return redfishGet(world, kSmallDocument); });
    case Figure::GetLarge:
      return measure(world, cpu, seconds, [&] { return redfishGet(world, kLargeDocument); });
  }
  throw std::logic_error("unknown figure");
}

double micros(double seconds, const Sample& s) { return seconds * 1e6 / static_cast<double>(s.packets); }

// What the crypto library itself costs of a secured download chunk, measured
// in each round beside the figures, and what the download would reach
// without that cost.
class CryptoProfile {
 public:
  void measure(BenchWorld& world, const FigureTable& table) {
    alone_.add(gcmMicrosPerChunk());
    int fd = world.openSpareDevice();
    double inSitu = gcmMicrosPerChunk([fd] { bareRoundTrip(fd); });
    ::close(fd);
    inSitu_.add(inSitu);
    const Sample* download = table.round(Figure::Download, true);
    const Sample* ping = table.round(Figure::Ping, true);
    if (download && ping) without_.add(micros(ping->seconds, *ping) / (micros(download->seconds, *download) - inSitu));
  }

  void print(const FigureTable& table) const {
    if (alone_.empty()) return;
    std::printf(
        "profile: Mbed TLS AES-GCM of a download chunk (set-up, request, reply): %.1f us alone, %.1f us "
        "between device round trips",
        alone_.median(), inSitu_.median());
    const Sample* secured = table.total(Figure::Download, true);
    const Sample* clear = table.total(Figure::Download, false);
    if (secured && clear)
      std::printf("; the client's CPU per chunk: %.1f us secured, %.1f us clear", micros(secured->clientCpu, *secured),
                  micros(clear->clientCpu, *clear));
    if (!without_.empty())
      std::printf("; without the GCM it would reach %.2f / %.2f / %.2f of ping x 2048 B", without_.min(),
                  without_.median(), without_.max());
    std::printf("\n");
  }

 private:
  Series alone_, inSitu_, without_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parse(argc, argv);
    std::printf("channel benchmark: %d rounds, %.2f s per figure and round; %s\n", o.rounds, o.seconds,
                pinning().c_str());
    std::fflush(stdout);
    BenchWorld world;
    CpuClock cpu(world.simulator().pid());
    FigureTable table(o.only);
    CryptoProfile crypto;
    for (int round = 0; round < o.rounds; ++round) {
      for (bool secured : {round % 2 == 1, round % 2 == 0}) {
        world.enter(secured);
        std::vector<size_t> rows = table.rowsOf(secured);
        std::vector<Sample> samples(rows.size());
        for (int slice = 0; slice < o.slices; ++slice)
          for (size_t i = 0; i < rows.size(); ++i)
            samples[i] += run(table.figureOf(rows[i]), world, cpu, o.seconds / o.slices);
        for (size_t i = 0; i < rows.size(); ++i) table.add(rows[i], samples[i]);
        if (secured) crypto.measure(world, table);
        world.leave();
      }
      table.endRound();
      std::fprintf(stderr, "round %d of %d done\n", round + 1, o.rounds);
    }
    table.print(std::cout);
    std::cout << "(ops/s and ratios: min/median/max over rounds; pkts/op, us/pkt (wall), client and vsksim CPU "
                 "us per request packet: over all rounds)\n";
    std::cout.flush();
    crypto.print(table);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "channel_bench: %s\n", e.what());
    return 1;
  }
}
