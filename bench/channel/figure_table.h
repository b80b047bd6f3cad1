// The figures of the channel benchmark and their table: rates per round,
// each rate over what it is compared with in the same round, CPU time and
// packets per operation over all rounds.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "series.h"

namespace krt::bench {

enum class Figure { BareRoundTrip, Ping, SmallCommand, Download, GetSmall, GetLarge };

// What a ratio compares a figure's rate with, in the same round and mode.
enum class Base { None, BareRoundTrip, PingBytes, PingPackets };

struct Sample {
  uint64_t ops = 0;
  double seconds = 0;
  uint64_t bytes = 0;
  long long packets = 0;
  double clientCpu = 0;     // seconds
  double simulatorCpu = 0;  // seconds

  Sample& operator+=(const Sample& other);
};

class FigureTable {
 public:
  // ONLY not empty: just the figures whose name holds it, and those they are
  // compared with.
  explicit FigureTable(const std::string& only = "");
  // Every figure of one mode, in the order they run.
  std::vector<size_t> rowsOf(bool secured) const;
  Figure figureOf(size_t row) const { return rows_[row].figure; }
  void add(size_t row, const Sample& sample);
  // Ratios of the round just measured.
  void endRound();
  // A row's sums over all rounds, or those of the current round (until
  // endRound); null when it did not run.
  const Sample* total(Figure figure, bool secured) const;
  const Sample* round(Figure figure, bool secured) const;
  void print(std::ostream& out) const;

 private:
  struct Row {
    std::string name;
    Figure figure;
    bool secured;
    Base base;
    Series rate;   // operations per second
    Series bytes;  // payload bytes per second
    Series ratio;
    Sample total;
    Sample round;  // the current round's sample
    bool inRound = false;
  };
  const Row* find(Figure figure, bool secured) const;
  double baseRate(const Row& row) const;

  std::vector<Row> rows_;
};

}  // namespace krt::bench
