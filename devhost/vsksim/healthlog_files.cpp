/*
 * Keeps named byte files in memory and serves them through handles, in the manner of C file and
 * folder calls. An open handle stores a file's resolved name and a position, not its bytes, so
 * reads and writes look the file up again and see what other handles wrote. Names are resolved on
 * opening, so a later change of folder leaves open handles alone. Files and folder listings draw
 * their handles from one counter, and one mutex guards the whole state.
 */
#include "healthlog_files.h"

#include <algorithm>
#include <cstring>

#include "healthlog_feeders.h"

namespace vsksim {
namespace {

constexpr uint32_t kSeekSet = 0;
constexpr uint32_t kSeekCurrent = 1;
constexpr uint32_t kSeekEnd = 2;
constexpr size_t kEntryNameLength = 7;
constexpr size_t kEntryName = 8;

// "", "/", "." and "./" name the top folder; others become "dir/".
std::string folderPrefix(std::string name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty() || name == ".") return "";
  // The closing slash makes the prefix match whole folder names: "log/" matches "log/a" but not
  // "logs/a".
  return name + "/";
}

}  // namespace

// Reads cwd_ without locking, so the caller must hold mutex_, which is not recursive. With cwd_
// "log/", "a" gives "log/a" and "/a" gives "a".
std::string HealthLogFiles::path(const std::string& name) const {
  if (!name.empty() && name.front() == '/') return name.substr(1);
  return cwd_ + name;
}

int32_t HealthLogFiles::open(const std::string& name, const std::string& mode, uint32_t& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string p = path(name);
  // The "+" only makes a difference for "r", as "w" and "a" set writable themselves.
  bool plus = mode.find('+') != std::string::npos;
  OpenFile f{p, 0, plus, false};
  switch (mode.empty() ? '\0' : mode[0]) {
    case 'r':
      if (!files_.count(p)) return healthlog::kNotFound;
      break;
    case 'w':
      files_[p].clear();
      f.writable = true;
      break;
    case 'a':
      // Indexing the map creates a missing file and leaves the bytes of an existing one.
      files_[p];
      f.writable = f.append = true;
      break;
    default:
      return healthlog::kBadRequest;
  }
  handle = nextHandle_++;
  openFiles_[handle] = f;
  return healthlog::kOk;
}

int32_t HealthLogFiles::close(uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  return openFiles_.erase(handle) ? healthlog::kOk : healthlog::kInvalidHandle;
}

int32_t HealthLogFiles::read(uint32_t handle, size_t length, std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return healthlog::kInvalidHandle;
  const auto& data = files_[it->second.name];
  // Another handle may have emptied the file since, so the position is cut to its size. A 700-byte
  // file read with a large LENGTH gives 512 bytes, then 188, then none; an empty OUT with kOk
  // marks the end.
  size_t from = std::min(it->second.position, data.size());
  size_t n = std::min({length, kMaxChunk, data.size() - from});
  out.assign(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n));
  it->second.position = from + n;
  return healthlog::kOk;
}

int32_t HealthLogFiles::write(uint32_t handle, const uint8_t* data, size_t length, size_t& written) {
  std::lock_guard<std::mutex> lock(mutex_);
  written = 0;
  auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return healthlog::kInvalidHandle;
  if (!it->second.writable) return healthlog::kRefused;
  auto& file = files_[it->second.name];
  size_t n = std::min(length, kMaxChunk);
  // Append mode ignores the position, so a seek on such a handle moves its reads but not its
  // writes.
  size_t at = it->second.append ? file.size() : it->second.position;
  // A write past the end fills the gap with zeros: 5 bytes at position 20 of a 10-byte file make
  // it 25 bytes long, with 10 to 19 zero.
  if (file.size() < at + n) file.resize(at + n);
  std::memcpy(file.data() + at, data, n);
  it->second.position = at + n;
  written = n;
  return healthlog::kOk;
}

int32_t HealthLogFiles::seek(uint32_t handle, int32_t offset, uint32_t origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = openFiles_.find(handle);
  // Errors are negated because zero and positive values are positions.
  if (it == openFiles_.end()) return -healthlog::kInvalidHandle;
  int64_t base = 0;
  if (origin == kSeekCurrent)
    base = static_cast<int64_t>(it->second.position);
  else if (origin == kSeekEnd)
    base = static_cast<int64_t>(files_[it->second.name].size());
  else if (origin != kSeekSet)
    return -healthlog::kBadRequest;
  // The sum is 64 bits wide, so it cannot overflow before the range check. The upper limit lets
  // the position fit the return type; a position past the end is allowed and does not grow the
  // file.
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -healthlog::kBadRequest;
  it->second.position = static_cast<size_t>(target);
  return static_cast<int32_t>(target);
}

int32_t HealthLogFiles::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.erase(path(name)) ? healthlog::kOk : healthlog::kNotFound;
}

int32_t HealthLogFiles::size(const std::string& name, uint32_t& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path(name));
  if (it == files_.end()) return healthlog::kNotFound;
  size = static_cast<uint32_t>(it->second.size());
  return healthlog::kOk;
}

uint32_t HealthLogFiles::openDir(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string prefix = (!name.empty() && name.front() == '/') ? folderPrefix(name) : folderPrefix(cwd_ + name);
  OpenDir d;
  // Takes a snapshot of the direct entries, so files added later do not show up in this handle.
  // With prefix "log/", the files "log/a", "log/sub/x" and "log/sub/y" give "a" and "sub", the
  // latter once.
  for (const auto& [p, data] : files_) {
    if (p.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = p.substr(prefix.size());
    std::string entry = rest.substr(0, rest.find('/'));
    if (std::find(d.names.begin(), d.names.end(), entry) == d.names.end()) d.names.push_back(entry);
  }
  // The top folder exists even when empty and still gets a handle.
  if (d.names.empty() && !prefix.empty()) return 0;
  uint32_t handle = nextHandle_++;
  openDirs_[handle] = d;
  return handle;
}

int32_t HealthLogFiles::readDir(uint32_t handle, bool& present, uint8_t entry[kEntrySize]) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::memset(entry, 0, kEntrySize);
  present = false;
  auto it = openDirs_.find(handle);
  if (it == openDirs_.end()) return healthlog::kInvalidHandle;
  // The end of the listing is kOk with PRESENT false, not an error.
  if (it->second.next >= it->second.names.size()) return healthlog::kOk;
  const std::string& name = it->second.names[it->second.next++];
  // At most 72 - 8 = 64 name bytes fit. A longer name is cut, and one that fills the space has no
  // zero after it, so readers need the length byte.
  size_t n = std::min(name.size(), kEntrySize - kEntryName);
  entry[kEntryNameLength] = static_cast<uint8_t>(n);
  std::memcpy(entry + kEntryName, name.data(), n);
  present = true;
  return healthlog::kOk;
}

void HealthLogFiles::rewindDir(uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = openDirs_.find(handle);
  if (it != openDirs_.end()) it->second.next = 0;
}

void HealthLogFiles::closeDir(uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  openDirs_.erase(handle);
}

void HealthLogFiles::changeDir(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Does not check that files exist there, so a folder can be entered before its first file is
  // written.
  cwd_ = (!name.empty() && name.front() == '/') ? folderPrefix(name) : folderPrefix(cwd_ + name);
}

void HealthLogFiles::put(const std::string& name, const std::string& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Seeds are named from the top folder, whatever cwd_ is.
  std::string p = (!name.empty() && name.front() == '/') ? name.substr(1) : name;
  files_[p].assign(content.begin(), content.end());
}

// nextHandle_ keeps counting, so handles from before the reset do not match the next ones given
// out.
void HealthLogFiles::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  openFiles_.clear();
  openDirs_.clear();
  cwd_.clear();
}

Json::Value HealthLogFiles::toJson() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value out(Json::objectValue);
  for (const auto& [name, data] : files_) out[name] = std::string(data.begin(), data.end());
  return out;
}

}  // namespace vsksim
