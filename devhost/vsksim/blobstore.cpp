/*
 * Keeps BLOBs in memory in a map of maps, with one mutex over the maps and the size limit. The
 * public methods take that mutex, erase through remove, while the private find relies on its
 * caller holding it. The conditional operations look the BLOB up first, then compare the ETag, and
 * only then check state or range, so the first failing check decides the status. The ETag is held
 * twice, as a string for comparing and as text in the header that info hands out; create takes the
 * string from the header and write updates both.
 */
#include "blobstore.h"

#include <algorithm>
#include <cstring>

#include "module_util.h"

namespace vsksim {
namespace {

// The header's fields adjoin: version in bytes 0-3, content type 4-67, encoding 68-99, ETag
// 100-163, creator 164-227, trailer 228-367. Widening one moves all that follow.
constexpr uint32_t kHeaderVersion = 2;
constexpr size_t kContentTypeOffset = 4;
constexpr size_t kContentTypeWidth = 64;
constexpr size_t kEncodingOffset = 68;
constexpr size_t kEncodingWidth = 32;
constexpr size_t kCreatorOffset = 164;
constexpr size_t kCreatorWidth = 64;
constexpr size_t kTrailerOffset = 228;
constexpr size_t kTrailerWidth = 140;
constexpr const char* kAnyEtag = "*";

// Keeps at most width - 1 bytes so that a NUL always ends the field; a 64-byte field holds 63. The
// whole field is zeroed first, or the tail of a longer old text would stay. The header must
// already reach off + width.
void setText(std::vector<uint8_t>& header, size_t off, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width - 1);
  std::fill(header.begin() + off, header.begin() + off + width, 0);
  std::memcpy(header.data() + off, text.data(), n);
}

// The header may come from a client, so a field without a NUL is possible; strnlen stops at the
// field's end instead of running into the next.
std::string getText(const std::vector<uint8_t>& header, size_t off, size_t width) {
  const char* p = reinterpret_cast<const char*>(header.data() + off);
  return std::string(p, strnlen(p, width));
}

}  // namespace

std::vector<uint8_t> defaultBlobHeader(const std::string& contentType, const std::string& etag) {
  std::vector<uint8_t> h(kBlobHeaderSize, 0);
  // Least significant byte first: version 2 becomes 02 00 00 00.
  for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(kHeaderVersion >> (8 * i));
  setText(h, kContentTypeOffset, kContentTypeWidth, contentType);
  setText(h, kEncodingOffset, kEncodingWidth, "identity");
  setText(h, kBlobHeaderEtag, kBlobEtagWidth, etag);
  setText(h, kCreatorOffset, kCreatorWidth, "vsksim");
  setText(h, kTrailerOffset, kTrailerWidth, "none");
  return h;
}

// Call with mutex_ held, and use the pointer only while it is: a remove or clearNamespace would
// leave it dangling.
Blob* BlobStore::find(const std::string& ns, const std::string& key) {
  auto s = spaces_.find(ns);
  if (s == spaces_.end()) return nullptr;
  auto b = s->second.find(key);
  return b == s->second.end() ? nullptr : &b->second;
}

// The other overload only looks up and never inserts, so casting const away changes nothing in the
// store.
const Blob* BlobStore::find(const std::string& ns, const std::string& key) const {
  return const_cast<BlobStore*>(this)->find(ns, key);
}

// An absent condition matches; "*" matches every BLOB.
bool BlobStore::matches(const Blob& blob, const std::string& condition) {
  return condition.empty() || condition == kAnyEtag || condition == blob.etag;
}

uint32_t BlobStore::create(const std::string& ns, const std::string& key, const std::vector<uint8_t>& header,
                           const std::string& ifNoneMatch) {
  (void)ifNoneMatch;  // whatever it says, an existing BLOB is never replaced by Create
  if (ns.empty() || key.empty()) return refusal::kBadRequest;
  std::lock_guard<std::mutex> lock(mutex_);
  if (find(ns, key)) return refusal::kExists;
  Blob b;
  b.header = header;
  // Brings a shorter or longer header to the full size, as the field helpers read and write at
  // fixed offsets without checking.
  b.header.resize(kBlobHeaderSize, 0);
  b.etag = getText(b.header, kBlobHeaderEtag, kBlobEtagWidth);
  spaces_[ns][key] = std::move(b);
  return 0;
}

uint32_t BlobStore::write(const std::string& ns, const std::string& key, uint64_t offset, const uint8_t* data,
                          size_t length, const std::string& ifMatch, const std::string& newEtag) {
  std::lock_guard<std::mutex> lock(mutex_);
  Blob* b = find(ns, key);
  if (!b) return refusal::kMissing;
  if (!matches(*b, ifMatch)) return refusal::kEtagMismatch;
  if (b->finalized) return refusal::kFinalized;
  // An offset equal to the size appends, but one beyond it would leave a gap: with 100 bytes
  // stored, 100 is accepted and 101 refused.
  if (offset > b->data.size()) return refusal::kBadOffset;
  if (offset + length > maxSize_) return refusal::kTooLarge;
  // Only ever grows. 20 bytes written at offset 90 of 100 make 110, while 5 bytes there replace
  // those five and keep the rest.
  if (offset + length > b->data.size()) b->data.resize(offset + length);
  std::copy(data, data + length, b->data.begin() + static_cast<std::ptrdiff_t>(offset));
  if (!newEtag.empty()) {
    b->etag = newEtag;
    setText(b->header, kBlobHeaderEtag, kBlobEtagWidth, newEtag);
  }
  return 0;
}

uint32_t BlobStore::info(const std::string& ns, const std::string& key, std::vector<uint8_t>& header,
                         uint64_t& size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Blob* b = find(ns, key);
  if (!b) return refusal::kMissing;
  header = b->header;
  size = b->data.size();
  return 0;
}

uint32_t BlobStore::read(const std::string& ns, const std::string& key, uint64_t offset, size_t length,
                         const std::string& ifMatch, std::vector<uint8_t>& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Blob* b = find(ns, key);
  if (!b) return refusal::kMissing;
  if (!matches(*b, ifMatch)) return refusal::kEtagMismatch;
  if (offset > b->data.size()) return refusal::kBadOffset;
  // A read across the end is cut short, not refused: 50 bytes asked at offset 90 of 100 give 10.
  // At offset 100 the answer is status 0 with no data, which lets a reader find the end.
  size_t n = static_cast<size_t>(std::min<uint64_t>(length, b->data.size() - offset));
  out.assign(b->data.begin() + static_cast<std::ptrdiff_t>(offset),
             b->data.begin() + static_cast<std::ptrdiff_t>(offset + n));
  return 0;
}

// Ends writing for good, as no operation clears the flag; reading and removing still work, and
// finalizing again succeeds.
uint32_t BlobStore::finalize(const std::string& ns, const std::string& key, const std::string& ifMatch) {
  std::lock_guard<std::mutex> lock(mutex_);
  Blob* b = find(ns, key);
  if (!b) return refusal::kMissing;
  if (!matches(*b, ifMatch)) return refusal::kEtagMismatch;
  b->finalized = true;
  return 0;
}

uint32_t BlobStore::remove(const std::string& ns, const std::string& key, const std::string& ifMatch) {
  std::lock_guard<std::mutex> lock(mutex_);
  Blob* b = find(ns, key);
  if (!b) return refusal::kMissing;
  if (!matches(*b, ifMatch)) return refusal::kEtagMismatch;
  spaces_[ns].erase(key);
  // Drops the namespace with its last BLOB, so that no empty ones pile up in the map.
  if (spaces_[ns].empty()) spaces_.erase(ns);
  return 0;
}

// Replaces whatever is there, finalized or not, and checks neither size nor names. The header is
// kept as given, so it must have the full size that list and write count on.
void BlobStore::put(const std::string& ns, const std::string& key, Blob blob) {
  std::lock_guard<std::mutex> lock(mutex_);
  spaces_[ns][key] = std::move(blob);
}

// Returns a copy, which stays usable after the lock is released.
std::optional<Blob> BlobStore::get(const std::string& ns, const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Blob* b = find(ns, key);
  if (!b) return std::nullopt;
  return *b;
}

// The empty condition matches any ETag, so false means that there was no such BLOB.
bool BlobStore::erase(const std::string& ns, const std::string& key) { return remove(ns, key, "") == 0; }

size_t BlobStore::clearNamespace(const std::string& ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = spaces_.find(ns);
  if (s == spaces_.end()) return 0;
  // Taken before the erase, which destroys the inner map.
  size_t n = s->second.size();
  spaces_.erase(s);
  return n;
}

Json::Value BlobStore::list(const std::string& ns) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value out(Json::arrayValue);
  for (const auto& [name, blobs] : spaces_) {
    if (!ns.empty() && name != ns) continue;
    for (const auto& [key, b] : blobs) {
      Json::Value v;
      v["namespace"] = name;
      v["key"] = key;
      v["size"] = static_cast<Json::UInt64>(b.data.size());
      v["etag"] = b.etag;
      v["finalized"] = b.finalized;
      v["content_type"] = getText(b.header, kContentTypeOffset, kContentTypeWidth);
      out.append(v);
    }
  }
  return out;
}

// BLOBs already stored are not cut down; the new limit is applied by the next write.
void BlobStore::setMaxSize(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxSize_ = bytes;
}

uint64_t BlobStore::maxSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxSize_;
}

std::string echoRedfishHandler(Exchange&, const std::string& request) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(request.size()) + "\r\n\r\n" + request;
}

}  // namespace vsksim
