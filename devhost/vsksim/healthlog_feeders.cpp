/*
 * Plays the receiving side of a health log: it gives out class numbers, registers feeders under
 * handles, and stores what they describe, filter and log. The usual order is class, feeder,
 * descriptors, code, then log, because registration needs a known class and decoding needs both
 * the descriptors and a selected code. What arrives is kept as JSON for toJson(), while field
 * descriptions are also kept in a form that log() uses to split later records. The public methods
 * lock one mutex, and the private helpers rely on it being held.
 */
#include "healthlog_feeders.h"

#include <cstdio>

namespace vsksim {
namespace {

// Descriptors carry class and code in one byte each, so a number above 255 could never be matched
// with its descriptions.
constexpr int32_t kLastClass = 255;
constexpr uint32_t kLastCode = 255;

// Descriptor bytes: 0 flags, 1 class, 2 code, 3 field index, 4 severity (low
// nibble) and field type (high nibble), 5 field size, 6 and 7 kept raw, 8 the
// name (87 bytes).
constexpr size_t kNameOffset = 8;
constexpr size_t kNameSize = 87;
constexpr unsigned kTextFieldType = 1;

// The text ends at the first NUL or after max bytes, so a name that fills its field without a NUL
// is still read within bounds.
std::string boundedText(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for two digits and the NUL that snprintf() adds.
  char b[3];
  for (uint8_t c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

const char* kindName(uint32_t kind) {
  switch (kind) {
    case healthlog::kDescribeClass:
      return "class";
    case healthlog::kDescribeCode:
      return "code";
    default:
      // Covers every other value; describe() has already refused kinds outside the range from
      // class to field.
      return "field";
  }
}

const char* logKind(uint32_t operation) {
  switch (operation) {
    case 7:
      return "array";
    case 8:
      return "field";
    case 9:
      return "instance";
    case 11:
      return "static";
    default:
      return "data";
  }
}

// The NUL-separated texts of DATA (a last one without NUL included).
Json::Value strings(const std::vector<uint8_t>& data) {
  // The bytes "a", NUL, NUL, "b" give "a", "" and "b". A NUL at the very end adds no further empty
  // text.
  Json::Value out(Json::arrayValue);
  std::string segment;
  for (uint8_t c : data) {
    if (c == 0) {
      out.append(segment);
      segment.clear();
    } else {
      segment += static_cast<char>(c);
    }
  }
  if (!segment.empty()) out.append(segment);
  return out;
}

}  // namespace

int32_t HealthLogFeeders::allocateClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = classes_.find(name);
  if (it != classes_.end()) return it->second;
  // Entries are never removed one by one, only all together in reset(), so size plus one is always
  // unused. A known name gets its old number back, and the 256th different name gets kNoClass.
  int32_t number = static_cast<int32_t>(classes_.size()) + 1;
  if (number > kLastClass) return healthlog::kNoClass;
  classes_[name] = number;
  return number;
}

// The caller must hold the mutex for as long as it uses the pointer, which points into feeders_.
HealthLogFeeders::Feeder* HealthLogFeeders::feeder(uint32_t handle) {
  auto it = feeders_.find(handle);
  return it == feeders_.end() ? nullptr : &it->second;
}

int32_t HealthLogFeeders::registerFeeder(const FeederRegistration& reg, uint32_t& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The map is keyed by name, so finding a number means walking through it. On a refusal the
  // handle is left unwritten.
  bool classKnown = false;
  for (const auto& [name, number] : classes_) classKnown |= number == static_cast<int32_t>(reg.classNumber);
  if (!classKnown || reg.name.empty() || reg.recordSize == 0) return healthlog::kBadRequest;
  // reset() does not set this counter back, so a handle from before a reset is refused and not
  // mistaken for a newer feeder's.
  handle = nextHandle_++;
  // Code -1 means that none is selected yet; until setCode() is called, records of this feeder are
  // stored without decoded fields.
  feeders_[handle] = Feeder{reg, -1};
  return healthlog::kOk;
}

int32_t HealthLogFeeders::unregisterFeeder(uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  return feeders_.erase(handle) ? healthlog::kOk : healthlog::kInvalidHandle;
}

int32_t HealthLogFeeders::setCode(uint32_t handle, uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  Feeder* f = feeder(handle);
  if (!f) return healthlog::kInvalidHandle;
  if (code > kLastCode) return healthlog::kBadRequest;
  f->code = static_cast<int>(code);
  return healthlog::kOk;
}

// Reads up to 95 bytes from d, the 8 leading ones and the name, without a check of its own;
// describe() passes whole descriptors only.
void HealthLogFeeders::keepDescriptor(const Feeder& f, uint32_t kind, const uint8_t* d) {
  Json::Value v;
  v["kind"] = kindName(kind);
  v["feeder"] = f.reg.name;
  v["flags"] = d[0];
  v["class"] = d[1];
  v["code"] = d[2];
  v["index"] = d[3];
  // Byte 4 holds two values: 0x13 means severity 3 and field type 1, a text.
  v["severity"] = d[4] & 0x0F;
  v["type"] = d[4] >> 4;
  v["size"] = d[5];
  v["byte6"] = d[6];
  v["byte7"] = d[7];
  v["name"] = boundedText(d + kNameOffset, kNameSize);
  descriptors_.append(v);
  if (kind == healthlog::kDescribeField) {
    // Filed under class and code, then index, so an index described twice keeps the later
    // description.
    fields_[{d[1], d[2]}][d[3]] = Field{static_cast<unsigned>(d[4] >> 4), d[5], v["name"].asString()};
  } else if (kind == healthlog::kDescribeCode) {
    // This makes the order matter: fields described before their code are wiped when the code's
    // own descriptor arrives.
    fields_[{d[1], d[2]}].clear();  // a code described anew gets its fields anew
  }
}

int32_t HealthLogFeeders::describe(uint32_t handle, uint32_t kind, const uint8_t* list, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Feeder* f = feeder(handle);
  if (!f) return healthlog::kInvalidHandle;
  // The whole list is checked before any of it is kept, so a refused call leaves nothing behind.
  if (kind < healthlog::kDescribeClass || kind > healthlog::kDescribeField || size == 0 ||
      size % healthlog::kDescriptorSize != 0)
    return healthlog::kBadRequest;
  for (size_t off = 0; off < size; off += healthlog::kDescriptorSize) keepDescriptor(*f, kind, list + off);
  return healthlog::kOk;
}

int32_t HealthLogFeeders::setFilter(uint32_t handle, uint32_t type, const std::vector<uint32_t>& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  Feeder* f = feeder(handle);
  if (!f) return healthlog::kInvalidHandle;
  Json::Value v;
  v["feeder"] = f->reg.name;
  v["type"] = type;
  v["entries"] = Json::Value(Json::arrayValue);
  for (uint32_t e : entries) v["entries"].append(e);
  // Filters are recorded for toJson() and have no effect here: log() keeps records whatever the
  // filter says.
  filters_.append(v);
  return healthlog::kOk;
}

// Splits DATA along the fields described for the feeder's class and selected
// code: texts up to their NUL, fixed fields as bytes.
Json::Value HealthLogFeeders::decodeFields(const Feeder& f, const std::vector<uint8_t>& data) const {
  auto it = fields_.find({f.reg.classNumber, static_cast<unsigned>(f.code)});
  // A null value means that there is nothing to split by, and log() then leaves "fields" out. The
  // test for a negative code also covers the look-up above, where -1 was cast to a large unsigned
  // number.
  if (f.code < 0 || it == fields_.end() || it->second.empty()) return Json::Value();
  Json::Value out(Json::arrayValue);
  size_t pos = 0;
  for (const auto& [index, field] : it->second) {
    Json::Value v;
    v["name"] = field.name;
    // A text of size 0 has no fixed length and runs to its NUL. With such a field followed by a
    // one-byte field, the data "a", "b", NUL, 5 gives the text "ab", moves pos to 3 and leaves 5
    // for the second field.
    if (field.type == kTextFieldType && field.size == 0) {
      size_t end = pos;
      while (end < data.size() && data[end] != 0) ++end;
      v["text"] = std::string(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(end));
      // Steps over the NUL only if there is one, so pos never goes past the end of the data.
      pos = end < data.size() ? end + 1 : end;
    } else {
      v["bytes"] = Json::Value(Json::arrayValue);
      // Data that ends early gives a shorter list, and the fixed fields after it get empty ones.
      for (size_t i = 0; i < field.size && pos < data.size(); ++i) v["bytes"].append(data[pos++]);
    }
    out.append(v);
  }
  return out;
}

int32_t HealthLogFeeders::log(const LogRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Feeder* f = feeder(request.handle);
  if (!f) return healthlog::kInvalidHandle;
  Json::Value v;
  v["feeder"] = f->reg.name;
  v["handle"] = request.handle;
  v["class"] = f->reg.classNumber;
  v["code"] = f->code;
  v["kind"] = logKind(request.operation);
  v["instance"] = request.instance;
  v["field"] = request.field;
  v["size"] = static_cast<Json::UInt>(request.data.size());
  // The raw bytes are stored next to both readings, so a record without matching descriptors still
  // loses nothing.
  v["hex"] = hex(request.data);
  v["strings"] = strings(request.data);
  Json::Value fields = decodeFields(*f, request.data);
  if (!fields.isNull()) v["fields"] = fields;
  records_.append(v);
  return healthlog::kOk;
}

// Forgets the registrations but keeps the received descriptors, filters and records, so the
// history from before a reset can still be read. Feeders have to allocate their class and register
// again.
void HealthLogFeeders::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  classes_.clear();
  feeders_.clear();
  ++resets_;
}

void HealthLogFeeders::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Assigned as arrays so that toJson() shows empty lists and not null. Registrations and field
  // descriptions stay, so later records are still decoded.
  descriptors_ = Json::Value(Json::arrayValue);
  filters_ = Json::Value(Json::arrayValue);
  records_ = Json::Value(Json::arrayValue);
  refusedLogs_ = 0;
}

Json::Value HealthLogFeeders::toJson() const {
  // Held for the whole copy, so feeders and records in the reply belong to the same moment.
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value out;
  out["classes"] = Json::Value(Json::objectValue);
  for (const auto& [name, number] : classes_) out["classes"][name] = number;
  out["feeders"] = Json::Value(Json::arrayValue);
  for (const auto& [handle, f] : feeders_) {
    Json::Value v;
    v["handle"] = handle;
    v["name"] = f.reg.name;
    v["class"] = f.reg.classNumber;
    v["flags"] = f.reg.flags;
    v["record_size"] = f.reg.recordSize;
    v["record_count"] = f.reg.recordCount;
    v["code"] = f.code;
    out["feeders"].append(v);
  }
  out["descriptors"] = descriptors_;
  out["filters"] = filters_;
  out["records"] = records_;
  out["resets"] = static_cast<Json::Int64>(resets_);
  out["refused_logs"] = static_cast<Json::Int64>(refusedLogs_);
  return out;
}

}  // namespace vsksim
