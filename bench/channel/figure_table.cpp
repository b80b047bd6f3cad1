/*
 * Collects one sample per figure and round and turns them into rates, ratios and a printed table.
 * add() stores a row's sample and its rates; endRound() then sets each row that has a base against
 * that base's rate in the same round. The constructor fixes the rows, so row indexes and the
 * pointers from total() and round() stay valid as long as the table does. All samples of a round
 * must be added before endRound(), or a ratio lacks its base.
 */
#include "figure_table.h"

#include <cstdarg>
#include <cstdio>

namespace krt::bench {
namespace {

constexpr double kPingBytes = 2048;  // a file-repository chunk

const char* baseName(Base base) {
  switch (base) {
    case Base::None:
      return "";
    case Base::BareRoundTrip:
      return "bare round trip";
    case Base::PingBytes:
      return "ping x 2048 B";
    case Base::PingPackets:
      return "ping (packets)";
  }
  return "";
}

// No time gives a rate of 0, which endRound() takes as having no base to divide by.
double perSecond(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0; }

std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts off text beyond 511 characters.
std::string line(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

Sample& Sample::operator+=(const Sample& other) {
  ops += other.ops;
  seconds += other.seconds;
  bytes += other.bytes;
  packets += other.packets;
  clientCpu += other.clientCpu;
  simulatorCpu += other.simulatorCpu;
  return *this;
}

FigureTable::FigureTable(const std::string& only) {
  auto row = [this, &only](const char* name, Figure figure, bool secured, Base base) {
    // Rows that serve as a base stay whatever the filter: "GET" leaves the four GET rows plus both
    // bare and both ping rows.
    bool compared = figure == Figure::BareRoundTrip || figure == Figure::Ping;
    if (!only.empty() && !compared && std::string(name).find(only) == std::string::npos) return;
    Row r;
    r.name = name;
    r.figure = figure;
    r.secured = secured;
    r.base = base;
    rows_.push_back(r);
  };
  row("bare device round trip, clear turn", Figure::BareRoundTrip, false, Base::None);
  row("DlexPing, clear", Figure::Ping, false, Base::BareRoundTrip);
  row("download 8 MiB, clear (gen 4)", Figure::Download, false, Base::PingBytes);
  row("GET small, clear", Figure::GetSmall, false, Base::PingPackets);
  row("GET 64 KiB, clear", Figure::GetLarge, false, Base::PingPackets);
  row("bare device round trip, secured turn", Figure::BareRoundTrip, true, Base::None);
  row("DlexPing, secured", Figure::Ping, true, Base::BareRoundTrip);
  row("command 0x124, secured", Figure::SmallCommand, true, Base::BareRoundTrip);
  row("download 8 MiB, secured (gen 5)", Figure::Download, true, Base::PingBytes);
  row("GET small, secured", Figure::GetSmall, true, Base::PingPackets);
  row("GET 64 KiB, secured", Figure::GetLarge, true, Base::PingPackets);
}

std::vector<size_t> FigureTable::rowsOf(bool secured) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].secured == secured) out.push_back(i);
  return out;
}

// Meant for one call per row and round: a second would replace the round's sample yet add to the
// total and the series again, so slices are summed beforehand.
void FigureTable::add(size_t row, const Sample& s) {
  Row& r = rows_[row];
  r.round = s;
  r.inRound = true;
  r.rate.add(perSecond(static_cast<double>(s.ops), s.seconds));
  r.bytes.add(perSecond(static_cast<double>(s.bytes), s.seconds));
  r.total += s;
}

const FigureTable::Row* FigureTable::find(Figure figure, bool secured) const {
  for (const Row& r : rows_)
    if (r.figure == figure && r.secured == secured) return &r;
  return nullptr;
}

// The rate of what ROW is compared with, in the current round.
double FigureTable::baseRate(const Row& row) const {
  const Row* base = nullptr;
  if (row.base == Base::BareRoundTrip) base = find(Figure::BareRoundTrip, row.secured);
  if (row.base == Base::PingBytes || row.base == Base::PingPackets) base = find(Figure::Ping, row.secured);
  // A base row that was not measured in this round gives 0, and the ratio is left out.
  if (!base || !base->inRound) return 0;
  return perSecond(static_cast<double>(base->round.ops), base->round.seconds);
}

void FigureTable::endRound() {
  for (Row& r : rows_) {
    if (!r.inRound || r.base == Base::None) continue;
    double base = baseRate(r);
    if (base <= 0) continue;
    double ops = perSecond(static_cast<double>(r.round.ops), r.round.seconds);
    double packets = perSecond(static_cast<double>(r.round.packets), r.round.seconds);
    double bytes = perSecond(static_cast<double>(r.round.bytes), r.round.seconds);
    if (r.base == Base::BareRoundTrip) r.ratio.add(ops / base);
    // 16.384 MB/s beside 10000 pings/s gives 16384000 / (10000 x 2048) = 0.80.
    if (r.base == Base::PingBytes) r.ratio.add(bytes / (base * kPingBytes));
    // One GET may take several packets, so packets rather than operations are set against pings:
    // 9000 packets/s beside 10000 pings/s give 0.90.
    if (r.base == Base::PingPackets) r.ratio.add(packets / base);
  }
  // Cleared only after all ratios are done, as baseRate() reads the flag of other rows.
  for (Row& r : rows_) r.inRound = false;
}

const Sample* FigureTable::total(Figure figure, bool secured) const {
  const Row* r = find(figure, secured);
  // A total without packets also yields null, so callers may divide by the packet count.
  return r && r->total.packets > 0 ? &r->total : nullptr;
}

const Sample* FigureTable::round(Figure figure, bool secured) const {
  const Row* r = find(figure, secured);
  return r && r->inRound && r->round.packets > 0 ? &r->round : nullptr;
}

void FigureTable::print(std::ostream& out) const {
  out << line("%-36s %10s %10s %10s %8s   %-16s %5s %5s %5s %8s %8s %8s %8s  %s\n", "figure", "ops/s min", "median",
              "max", "MB/s", "ratio over", "min", "med", "max", "pkts/op", "us/pkt", "client", "vsksim", "limit");
  for (const Row& r : rows_) {
    if (r.rate.empty()) continue;
    const Sample& t = r.total;
    double packets = static_cast<double>(t.packets);
    double perOp = t.ops ? packets / static_cast<double>(t.ops) : 0;
    // Microseconds per request packet: 0.4 s over 8000 packets is 50.0.
    double wall = packets > 0 ? t.seconds * 1e6 / packets : 0;
    double client = packets > 0 ? t.clientCpu * 1e6 / packets : 0;
    double simulator = packets > 0 ? t.simulatorCpu * 1e6 / packets : 0;
    // Operations that report no payload, such as pings, get blanks of the same width, so the later
    // columns still line up.
    std::string mb = r.bytes.median() > 0 ? line("%8.2f", r.bytes.median() / 1e6) : line("%8s", "");
    std::string ratio = r.ratio.empty() ? line("%-16s %5s %5s %5s", "", "", "", "")
                                        : line("%-16s %5.2f %5.2f %5.2f", baseName(r.base), r.ratio.min(),
                                               r.ratio.median(), r.ratio.max());
    // The last column names the side that spends more CPU per packet; a tie goes to the client.
    out << line("%-36s %10.0f %10.0f %10.0f %s   %s %8.1f %8.1f %8.1f %8.1f  %s\n", r.name.c_str(), r.rate.min(),
                r.rate.median(), r.rate.max(), mb.c_str(), ratio.c_str(), perOp, wall, client, simulator,
                client >= simulator ? "client" : "vsksim");
  }
}

}  // namespace krt::bench
