// The management processor's file repository behind command 0x129 (GetOEM,
// sub-function 7): files in 2048-byte chunks by offset and name, from a seed
// folder or uploaded through the control socket. Offset 0 with an empty name
// is the client's reset request.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "b64.h"
#include "module_util.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

constexpr uint8_t kServiceCommands = 0;
constexpr uint16_t kRepositoryCommand = 0x129;
// The name field sets this size: it starts at 24 and is 128 bytes wide, and 24 + 128 = 152.
constexpr size_t kRequestSize = 152;
// The data area starts at 40 and holds one full chunk: 40 + 2048 = 2088. Shorter chunks still go
// out in a reply of this size, with the count telling how much is data.
constexpr size_t kReplySize = 2088;
constexpr uint32_t kReadFunction = 7;
constexpr size_t kFunctionOffset = 8;
constexpr size_t kFileOffset = 16;
constexpr size_t kNameOffset = 24;
constexpr size_t kNameWidth = 128;
// Shares the value 24 with the name offset without conflict, since the name lies in the request
// and the count in the reply.
constexpr size_t kCountOffset = 24;
constexpr size_t kDataOffset = 40;
constexpr size_t kChunkSize = 2048;

constexpr const char* kFaultFailChunk = "repository_fail_chunk";
constexpr const char* kFaultOversizeCount = "repository_oversize_count";
constexpr const char* kFaultEmpty = "repository_empty";

// A name the folder may serve: a plain file name, never a path.
bool plainFileName(const std::string& name) {
  // The name is later appended to the folder, so a slash or a bare ".." must not get through:
  // "../x" fails on its slash, while "..x" is an ordinary name.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Answers chunk reads from two places: uploads held in memory and files in a folder on disk, with
// an upload hiding a folder file of the same name. One non-recursive mutex guards both the folder
// path and the uploads, so no method may call another locking one while it holds it.
class RepositoryModule {
 public:
  void serve(Exchange& ex) {
    Server& server = ex.server;
    const Packet& rq = ex.request;
    server.counters.bump("repository.requests");
    // The reply is built up front; each branch only fills in its status or data, and the single
    // send is at the end. The fault branch is the exception, as it sends a reply of its own.
    Packet p = Packet::replyTo(rq, kReplySize);
    uint32_t offset = rq.u32(kFileOffset);
    std::string name = textField(rq, kNameOffset, kNameWidth);
    if (rq.size() < kRequestSize || rq.u32(kFunctionOffset) != kReadFunction) {
      refuse(server, p, refusal::kUnknownFunction);
    } else if (offset == 0 && name.empty()) {
      // Needs both an empty name and offset 0; an empty name at another offset is treated as an
      // ordinary read.
      server.counters.bump("repository.reset_requests");
      p.setU32(8, 0);
    } else if (!chunkFault(ex, offset)) {
      answerChunk(server, ex.session.device(), p, name, offset);
    } else {
      return;  // the fault answered
    }
    ex.reply(std::move(p));
  }

  Json::Value control(const Json::Value& rq) {
    if (rq.isMember("set")) {
      try {
        load(rq["set"]);
      } catch (const std::exception& e) {
        throw ControlError(e.what());
      }
    }
    Json::Value out;
    // Taken only after load() has returned, because load() locks the same mutex and would deadlock
    // under it.
    std::lock_guard<std::mutex> lock(mutex_);
    out["folder"] = folder_;
    out["files"] = Json::Value(Json::arrayValue);
    // Lists the uploads alone; files in the folder can be served but do not show up here.
    for (const auto& [name, bytes] : uploads_) {
      Json::Value f;
      f["name"] = name;
      f["size"] = static_cast<Json::UInt64>(bytes.size());
      out["files"].append(f);
    }
    return out;
  }

  Json::Value put(const Json::Value& rq) {
    std::string name = rq.get("name", "").asString();
    // The name field is 128 bytes wide, so 127 characters leave room for a terminating zero.
    if (name.empty() || name.size() >= kNameWidth) throw ControlError("repository_put: name of 1 to 127 characters");
    auto bytes = payloadOf(rq);
    Json::Value out;
    // The size has to be noted before the bytes are moved into the map below.
    out["size"] = static_cast<Json::UInt64>(bytes.size());
    std::lock_guard<std::mutex> lock(mutex_);
    uploads_[name] = std::move(bytes);
    return out;
  }

  Json::Value remove(const Json::Value& rq) {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value out;
    // Only an upload can be removed. A folder file that it was hiding is served again from then
    // on.
    out["removed"] = uploads_.erase(rq.get("name", "").asString()) > 0;
    return out;
  }

  // Merges into the present state: named files are added or replaced, others stay, and a missing
  // "folder" keeps the old one.
  void load(const Json::Value& v) {
    if (!v.isObject()) throw std::runtime_error("repository: an object is expected");
    std::lock_guard<std::mutex> lock(mutex_);
    if (v.isMember("folder")) folder_ = v["folder"].asString();
    if (v.isMember("files")) {
      if (!v["files"].isObject()) throw std::runtime_error("repository: files must map names to base64");
      for (const auto& name : v["files"].getMemberNames()) {
        auto bytes = base64Decode(v["files"][name].asString());
        if (!bytes) throw std::runtime_error("repository: file \"" + name + "\" is not base64");
        uploads_[name] = std::move(*bytes);
      }
    }
  }

  Json::Value save() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value v(Json::objectValue);
    // Saves the folder as a path, without the contents of its files; uploads are stored in full as
    // base64.
    v["folder"] = folder_;
    v["files"] = Json::Value(Json::objectValue);
    for (const auto& [name, bytes] : uploads_) v["files"][name] = base64Encode(bytes);
    return v;
  }

 private:
  // Only writes the status and counts the refusal; sending the packet is left to serve().
  static void refuse(Server& server, Packet& p, uint32_t status) {
    server.counters.bump("repository.refused");
    p.setU32(8, status);
  }

  // "chunk" k counts from 1 by offset; the fault answers with a status or an error reply.
  static bool chunkFault(Exchange& ex, uint32_t offset) {
    // Integer division numbers the chunks: offset 0 gives 1, 2048 gives 2, and an unaligned 4100
    // gives 3.
    uint32_t chunk = offset / kChunkSize + 1;
    auto f = takeIf(ex.server.faults, kFaultFailChunk, ex.session.device(),
                    [chunk](const Json::Value& s) { return s.get("chunk", 1).asUInt() == chunk; });
    if (!f) return false;
    ex.server.counters.bump("repository.failed_chunks");
    // An "error_code" wins over "status" when the fault carries both.
    if (f->params.isMember("error_code")) {
      ex.errorReply(f->params["error_code"].asUInt());
      return true;
    }
    Packet p = Packet::replyTo(ex.request, kReplySize);
    p.setU32(8, f->params.get("status", refusal::kBadRequest).asUInt());
    ex.reply(std::move(p));
    return true;
  }

  void answerChunk(Server& server, int device, Packet& p, const std::string& name, uint32_t offset) {
    std::optional<std::vector<uint8_t>> chunk = readChunk(name, offset);
    if (!chunk) {
      // readChunk() returns nullopt for an unknown file as well as for a bad offset, so the size
      // lookup is repeated to choose the right status.
      refuse(server, p, fileSize(name) ? refusal::kBadOffset : refusal::kMissing);
      return;
    }
    // The emptied chunk runs through the normal path, giving a successful reply with count 0 and
    // not a refusal.
    if (server.faults.take(kFaultEmpty, device)) chunk->clear();
    p.setU32(8, 0);
    p.setU32(kCountOffset, static_cast<uint32_t>(chunk->size()));
    putBytes(p, kDataOffset, chunk->data(), chunk->size());
    server.counters.bump("repository.bytes_sent", static_cast<int64_t>(chunk->size()));
    // Overwrites just the count after the data is in place, so the packet keeps its size and
    // claims by default 2049 bytes, one more than a chunk can hold.
    if (auto f = server.faults.take(kFaultOversizeCount, device)) {
      p.setU32(kCountOffset, f->params.get("count", static_cast<Json::UInt>(kChunkSize + 1)).asUInt());
    }
  }

  // The inner block ends the lock before folderPath() is called, which takes the same mutex.
  std::optional<uint64_t> fileSize(const std::string& name) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = uploads_.find(name);
      if (it != uploads_.end()) return it->second.size();
    }
    std::string path = folderPath(name);
    struct stat st {};
    // An empty path means no folder is set or the name is not plain. Directories and other special
    // entries count as missing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }

  // Up to 2048 bytes at OFFSET; nullopt for an unknown file or an offset past its end.
  std::optional<std::vector<uint8_t>> readChunk(const std::string& name, uint32_t offset) {
    std::optional<uint64_t> size = fileSize(name);
    // An offset equal to the size is allowed and yields an empty chunk: for a file of 4096 bytes,
    // offset 4096 returns 0 bytes and 4097 is refused.
    if (!size || offset > *size) return std::nullopt;
    // The last chunk is cut to what remains: with 5000 bytes, offset 4096 gives 904.
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkSize, *size - offset));
    std::vector<uint8_t> out(n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = uploads_.find(name);
      if (it != uploads_.end()) {
        std::copy(it->second.begin() + offset, it->second.begin() + offset + n, out.begin());
        return out;
      }
    }
    std::ifstream in(folderPath(name), std::ios::binary);
    in.seekg(offset);
    // Reading fewer than the expected n bytes counts as a failure, for instance when the file
    // cannot be opened, so no partly filled chunk is returned.
    if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n))) return std::nullopt;
    return out;
  }

  std::string folderPath(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The empty result tells callers that the folder cannot serve this name.
    if (folder_.empty() || !plainFileName(name)) return {};
    return folder_ + "/" + name;
  }

  // Mutable so that the const save() can lock it.
  mutable std::mutex mutex_;
  std::string folder_;
  std::map<std::string, std::vector<uint8_t>> uploads_;
};

}  // namespace

void registerRepositoryModule(Server& server) {
  // Each handler below holds a copy of this pointer, which is what keeps the module alive after
  // this function returns.
  auto module = std::make_shared<RepositoryModule>();
  server.dispatcher.handle(kServiceCommands, kRepositoryCommand, [module](Exchange& ex) { module->serve(ex); });
  server.faults.declare(kFaultFailChunk,
                        "the request of chunk \"chunk\" (default 1, counted from offset 0) is refused with "
                        "\"status\" (default 0x10), or answered by an error reply with \"error_code\"");
  server.faults.declare(kFaultOversizeCount, "the next data reply claims \"count\" (default 2049) bytes");
  server.faults.declare(kFaultEmpty, "data replies carry 0 bytes while the fault lasts");
  server.control.add("repository",
                     "the seed folder and the uploaded files (\"set\": {\"folder\": PATH, \"files\": {NAME: BASE64}})",
                     [module](const Json::Value& rq) { return module->control(rq); });
  server.control.add("repository_put", "uploads file \"name\": \"data\" (base64) or \"size\" with \"fill\"/\"pattern\"",
                     [module](const Json::Value& rq) { return module->put(rq); });
  server.control.add("repository_remove", "removes the uploaded file \"name\"",
                     [module](const Json::Value& rq) { return module->remove(rq); });
  server.sections.add(
      "repository", [module](const Json::Value& v) { module->load(v); }, [module] { return module->save(); });
}

}  // namespace vsksim
