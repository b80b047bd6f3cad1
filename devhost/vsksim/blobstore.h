// The management processor's BLOB store: namespace -> key -> BLOB. Every
// operation answers with a command status: 0, or the refusal of module_util.h.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsksim {

class Exchange;
class Server;

constexpr size_t kBlobHeaderSize = 368;
constexpr size_t kBlobHeaderEtag = 100;  // offset of the ETag text in the header
constexpr size_t kBlobEtagWidth = 64;
constexpr const char* kVolatileNamespace = "volatile";

struct Blob {
  std::vector<uint8_t> header = std::vector<uint8_t>(kBlobHeaderSize, 0);
  std::vector<uint8_t> data;
  std::string etag;
  bool finalized = false;
};

// The header a BLOB gets when it is made by the simulator (Redfish replies,
// control uploads): version 2, the content type, "identity", the ETag.
std::vector<uint8_t> defaultBlobHeader(const std::string& contentType, const std::string& etag);

class BlobStore {
 public:
  static constexpr uint64_t kDefaultMaxSize = 64ULL * 1024 * 1024;

  uint32_t create(const std::string& ns, const std::string& key, const std::vector<uint8_t>& header,
                  const std::string& ifNoneMatch);
  // NEW_ETAG empty: the ETag stays.
  uint32_t write(const std::string& ns, const std::string& key, uint64_t offset, const uint8_t* data, size_t length,
                 const std::string& ifMatch, const std::string& newEtag);
  // The header and the data length, without copying the data.
  uint32_t info(const std::string& ns, const std::string& key, std::vector<uint8_t>& header, uint64_t& size) const;
  uint32_t read(const std::string& ns, const std::string& key, uint64_t offset, size_t length,
                const std::string& ifMatch, std::vector<uint8_t>& out) const;
  uint32_t finalize(const std::string& ns, const std::string& key, const std::string& ifMatch);
  uint32_t remove(const std::string& ns, const std::string& key, const std::string& ifMatch);

  // Simulator-side access: no conditions.
  void put(const std::string& ns, const std::string& key, Blob blob);
  std::optional<Blob> get(const std::string& ns, const std::string& key) const;
  bool erase(const std::string& ns, const std::string& key);
  size_t clearNamespace(const std::string& ns);
  // [{namespace, key, size, etag, finalized, content_type}], NS empty: all.
  Json::Value list(const std::string& ns) const;

  void setMaxSize(uint64_t bytes);
  uint64_t maxSize() const;

 private:
  Blob* find(const std::string& ns, const std::string& key);
  const Blob* find(const std::string& ns, const std::string& key) const;
  static bool matches(const Blob& blob, const std::string& condition);

  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, Blob>> spaces_;
  uint64_t maxSize_ = kDefaultMaxSize;
};

// The HTTP side of the Redfish sub-function: gets the request text, gives the
// reply text. The BLOB store starts with an echo (a 200 reply whose body is
// the request); the HTTP service replaces it with setRedfishHandler.
using RedfishHandler = std::function<std::string(Exchange& exchange, const std::string& request)>;
void setRedfishHandler(Server& server, RedfishHandler handler);
std::string echoRedfishHandler(Exchange& exchange, const std::string& request);

}  // namespace vsksim
