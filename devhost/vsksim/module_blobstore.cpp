// The BLOB store behind command 0x11C: Create, Write, GetInfo, Read, Delete,
// Finalize and the Redfish sub-function, which takes the HTTP request inline
// or from a request BLOB and answers inline when the reply fits its packet, or
// through the reply BLOB the client named.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "b64.h"
#include "blobstore.h"
#include "module_util.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

// Dispatches on the byte at offset 8 of each request. serve() applies the armed faults, then run()
// reads the BLOB id and calls the method or store function for the sub-function. These check
// sizes, work on the BlobStore and enlarge the 12-byte status reply when there is data to return.
// What they return is the status word, 0 for success, which serve() writes at offset 8 before it
// sends the reply. Control commands use the same store, so a test can plant and inspect BLOBs. One
// BlobModule is shared by all the installed closures, and setRedfishHandler() finds it by server.
constexpr uint8_t kServiceCommands = 0;
constexpr uint16_t kBlobCommand = 0x11C;

enum SubFunction : uint8_t {
  kCreate = 1,
  kWrite = 2,
  kGetInfo = 3,
  kRead = 4,
  kDelete = 5,
  kFinalize = 6,
  kRedfish = 7
};

constexpr size_t kFunctionOffset = 8;
// The namespace fills bytes 12 to 27 and the key bytes 28 to 59, so the fields of the other
// sub-functions start at 60. Redfish differs: its mode word is at 12.
constexpr size_t kIdOffset = 12;
constexpr size_t kNamespaceWidth = 16;
constexpr size_t kKeyWidth = 32;
constexpr size_t kConditionWidth = 64;
// Bounds the data of one Write, one Read and one inline Redfish request. A full Write takes 196 +
// 3820 = 4016 bytes.
constexpr size_t kMaxChunk = 3820;

// Create
constexpr size_t kCreateHeader = 60;
constexpr size_t kCreateIfNoneMatch = 428;
// Write
constexpr size_t kWriteIfMatch = 60;
constexpr size_t kWriteOffset = 124;
constexpr size_t kWriteLength = 128;
constexpr size_t kWriteNewEtag = 132;
constexpr size_t kWriteData = 196;
// A new-ETag field that starts with this byte carries no ETag, and write() then passes an empty
// text to the store.
constexpr uint8_t kNoEtagFill = 0xFF;
// Read, Finalize, Delete
constexpr size_t kReadOffset = 60;
constexpr size_t kReadLength = 64;
constexpr size_t kReadIfMatch = 68;
constexpr size_t kPlainIfMatch = 60;
// Redfish
constexpr size_t kRedfishMode = 12;
// The reply id covers bytes 16 to 63. In BLOB mode the bytes from 68 hold the id of the request
// BLOB instead of HTTP text, and the length at 64 is not read.
constexpr size_t kRedfishReplyId = 16;
constexpr size_t kRedfishLength = 64;
constexpr size_t kRedfishData = 68;
constexpr uint32_t kModeInline = 0;
constexpr uint32_t kModeBlob = 1;

// Replies
constexpr size_t kStatusReplySize = 12;
constexpr size_t kInfoLength = 12;
constexpr size_t kInfoHeader = 16;
constexpr size_t kReadCount = 12;
constexpr size_t kReadData = 16;
constexpr size_t kRedfishInBlobFlag = 12;
constexpr size_t kRedfishInlineLength = 16;
constexpr size_t kRedfishInlineData = 20;
// A secured session adds the GCM tag to every reply on the wire.
constexpr size_t kSecuredReplyOverhead = 16;
constexpr int kFirstSecureGeneration = 5;

constexpr const char* kFaultRefuse = "blob_refuse";
constexpr const char* kFaultSilence = "blob_silence";
constexpr const char* kFaultReadZero = "blob_read_zero_count";
constexpr const char* kFaultReadOver = "blob_read_over_count";
constexpr const char* kFaultInlineOverlong = "redfish_inline_overlong";

// Gives the suffix of the per-sub-function counter. Numbers outside 1 to 7 share one name, so
// stray requests cannot multiply the counters.
const char* subName(uint8_t sub) {
  switch (sub) {
    case kCreate:
      return "create";
    case kWrite:
      return "write";
    case kGetInfo:
      return "getinfo";
    case kRead:
      return "read";
    case kDelete:
      return "delete";
    case kFinalize:
      return "finalize";
    case kRedfish:
      return "redfish";
  }
  return "unknown";
}

// A fault with "sub" acts on that sub-function only; without, on any.
bool forSub(const Json::Value& settings, uint8_t sub) {
  return !settings.isMember("sub") || settings["sub"].asUInt() == sub;
}

struct Id {
  std::string ns, key;
};

// The key follows the namespace directly, so an id takes 48 bytes. Nothing is checked here: run()
// and redfish() refuse an id with an empty part.
Id idAt(const Packet& p, size_t off) {
  return {textField(p, off, kNamespaceWidth), textField(p, off + kNamespaceWidth, kKeyWidth)};
}

// Holds the store and the settings of one server. mutex_ guards handler_ alone; store_ is called
// without it, and forceBlobReply_ is atomic so that it can be switched while requests are served.
class BlobModule {
 public:
  BlobModule() : handler_(echoRedfishHandler) {}

  // The faults are looked at before the store, so a silenced or refused request changes no BLOB.
  void serve(Exchange& ex) {
    uint8_t sub = ex.request.u8(kFunctionOffset);
    ex.server.counters.bump(std::string("blob.") + subName(sub));
    int device = ex.session.device();
    // Taken ahead of the refusal: when both faults match a request it gets no answer, and the
    // refusal stays armed for a later one.
    if (takeIf(ex.server.faults, kFaultSilence, device, [sub](const Json::Value& s) { return forSub(s, sub); })) return;
    Packet p = Packet::replyTo(ex.request, kStatusReplySize);
    if (auto f =
            takeIf(ex.server.faults, kFaultRefuse, device, [sub](const Json::Value& s) { return forSub(s, sub); })) {
      p.setU32(8, f->params.get("status", refusal::kBadRequest).asUInt());
    } else {
      // run() may resize p, but the status word lies within the first 12 bytes, so it can be
      // written afterwards whatever the reply's size.
      p.setU32(8, run(ex, sub, p));
    }
    // Looks at the status as written, so forced refusals are counted along with real ones.
    if (p.u32(8) != 0) ex.server.counters.bump("blob.refused");
    ex.reply(std::move(p));
  }

  void setHandler(RedfishHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }

  // Answers with the values in force after the change, so a request without "set" is a plain
  // query.
  Json::Value settings(const Json::Value& rq) {
    if (rq.isMember("set")) {
      const Json::Value& s = rq["set"];
      if (s.isMember("force_blob_reply")) forceBlobReply_ = s["force_blob_reply"].asBool();
      if (s.isMember("max_blob_size")) {
        // Tested as a signed number before the unsigned conversion, so -1 gets an error that names
        // the setting.
        if (!s["max_blob_size"].isIntegral() || s["max_blob_size"].asInt64() < 0)
          throw ControlError("blobstore: max_blob_size must be a byte count");
        store_.setMaxSize(s["max_blob_size"].asUInt64());
      }
    }
    Json::Value out;
    out["force_blob_reply"] = forceBlobReply_.load();
    out["max_blob_size"] = static_cast<Json::UInt64>(store_.maxSize());
    return out;
  }

  Json::Value list(const Json::Value& rq) const {
    Json::Value out;
    out["blobs"] = store_.list(rq.get("namespace", "").asString());
    return out;
  }

  Json::Value show(const Json::Value& rq) const {
    auto b = store_.get(rq.get("namespace", "").asString(), rq.get("key", "").asString());
    if (!b) throw ControlError("no such BLOB");
    Json::Value out;
    out["size"] = static_cast<Json::UInt64>(b->data.size());
    out["etag"] = b->etag;
    out["finalized"] = b->finalized;
    out["header"] = base64Encode(b->header);
    out["data"] = base64Encode(b->data);
    return out;
  }

  // Plants a BLOB in one step, without Create, Write and Finalize, so the ETag and the finalized
  // flag can be chosen freely.
  Json::Value put(const Json::Value& rq) {
    std::string ns = rq.get("namespace", "").asString(), key = rq.get("key", "").asString();
    // The limits are one byte below the packet's field widths of 16 and 32, which leaves room for
    // a terminating zero: a namespace of 15 characters passes, one of 16 is refused.
    if (ns.empty() || ns.size() >= kNamespaceWidth || key.empty() || key.size() >= kKeyWidth)
      throw ControlError("blob_put: namespace of 1 to 15 and key of 1 to 31 characters");
    Blob b;
    b.etag = rq.get("etag", "00000000").asString();
    b.header = defaultBlobHeader(rq.get("content_type", "application/json").asString(), b.etag);
    b.data = payloadOf(rq);
    b.finalized = rq.get("finalized", false).asBool();
    Json::Value out;
    // Must be read before the move into the store, after which b.data can no longer be relied on.
    out["size"] = static_cast<Json::UInt64>(b.data.size());
    store_.put(ns, key, std::move(b));
    return out;
  }

  // Takes no ETag condition, unlike the Delete sub-function, which hands the client's condition
  // text to the store.
  Json::Value erase(const Json::Value& rq) {
    Json::Value out;
    out["removed"] = store_.erase(rq.get("namespace", "").asString(), rq.get("key", "").asString());
    return out;
  }

  // A management-processor reset keeps no "volatile" BLOB.
  Json::Value reset(Server& server) {
    Json::Value out;
    out["dropped"] = static_cast<Json::UInt64>(store_.clearNamespace(kVolatileNamespace));
    server.counters.bump("blob.resets");
    return out;
  }

 private:
  uint32_t run(Exchange& ex, uint8_t sub, Packet& p) {
    const Packet& rq = ex.request;
    Id id = idAt(rq, kIdOffset);
    // Redfish is exempt because the bytes at 12 are its mode word, not an id; redfish() checks its
    // own id at 16.
    if (sub != kRedfish && (id.ns.empty() || id.key.empty())) return refusal::kBadRequest;
    switch (sub) {
      case kCreate:
        return create(rq, id);
      case kWrite:
        return write(rq, id);
      case kGetInfo:
        return info(id, p);
      case kRead:
        return read(ex, id, p);
      case kDelete:
        return store_.remove(id.ns, id.key, textField(rq, kPlainIfMatch, kConditionWidth));
      case kFinalize:
        return store_.finalize(id.ns, id.key, textField(rq, kPlainIfMatch, kConditionWidth));
      case kRedfish:
        return redfish(ex, p);
    }
    return refusal::kUnknownFunction;
  }

  uint32_t create(const Packet& rq, const Id& id) {
    // The condition is the last field, so a Create has at least 428 + 64 = 492 bytes. The test has
    // to come before the header is copied straight from the packet's memory.
    if (rq.size() < kCreateIfNoneMatch + kConditionWidth) return refusal::kBadRequest;
    std::vector<uint8_t> header(rq.data() + kCreateHeader, rq.data() + kCreateHeader + kBlobHeaderSize);
    return store_.create(id.ns, id.key, header, textField(rq, kCreateIfNoneMatch, kConditionWidth));
  }

  uint32_t write(const Packet& rq, const Id& id) {
    uint32_t length = rq.u32(kWriteLength);
    // The first test bounds the length, the second proves that the packet carries it: 100 bytes of
    // data need a request of at least 296. Both must pass before the raw pointer goes to the
    // store.
    if (length > kMaxChunk || kWriteData + length > rq.size()) return refusal::kTooLarge;
    std::string newEtag = rq.u8(kWriteNewEtag) == kNoEtagFill ? "" : textField(rq, kWriteNewEtag, kConditionWidth);
    return store_.write(id.ns, id.key, rq.u32(kWriteOffset), rq.data() + kWriteData, length,
                        textField(rq, kWriteIfMatch, kConditionWidth), newEtag);
  }

  uint32_t info(const Id& id, Packet& p) {
    std::vector<uint8_t> header;
    uint64_t size = 0;
    // On a refusal p is left as it was, so the client gets the bare 12-byte status reply.
    if (uint32_t s = store_.info(id.ns, id.key, header, size)) return s;
    // The reply has to grow before anything from offset 12 on is written, and the size field at 0
    // has to be set again to match.
    p.bytes().resize(kInfoHeader + kBlobHeaderSize, 0);
    p.setU16(0, static_cast<uint16_t>(p.size()));
    p.setU32(kInfoLength, static_cast<uint32_t>(size));
    putBytes(p, kInfoHeader, header.data(), header.size());
    return 0;
  }

  uint32_t read(Exchange& ex, const Id& id, Packet& p) {
    const Packet& rq = ex.request;
    uint32_t length = rq.u32(kReadLength);
    if (length > kMaxChunk) return refusal::kTooLarge;
    std::vector<uint8_t> bytes;
    if (uint32_t s = store_.read(id.ns, id.key, rq.u32(kReadOffset), length,
                                 textField(rq, kReadIfMatch, kConditionWidth), bytes))
      return s;
    // Sized by what the store returned, not by the length asked for.
    p.bytes().resize(kReadData + bytes.size(), 0);
    p.setU16(0, static_cast<uint16_t>(p.size()));
    putBytes(p, kReadData, bytes.data(), bytes.size());
    uint32_t count = static_cast<uint32_t>(bytes.size());
    int device = ex.session.device();
    // These faults falsify the count word alone; data and packet size stay true. They are taken
    // after the store has succeeded, so a refused Read does not use them up. With both armed the
    // over-count wins. It builds on the length asked for: a Read of 100 with "extra" 1 claims 101,
    // even if 40 bytes came back.
    if (ex.server.faults.take(kFaultReadZero, device)) count = 0;
    if (auto f = ex.server.faults.take(kFaultReadOver, device)) count = length + f->params.get("extra", 1).asUInt();
    p.setU32(kReadCount, count);
    return 0;
  }

  uint32_t redfish(Exchange& ex, Packet& p) {
    const Packet& rq = ex.request;
    Server& server = ex.server;
    Id replyId = idAt(rq, kRedfishReplyId);
    // Required even if the reply ends up inline, because its size is unknown until the handler has
    // run.
    if (replyId.ns.empty() || replyId.key.empty()) return refusal::kBadRequest;
    std::string request;
    if (uint32_t s = requestText(ex, request)) return s;
    RedfishHandler handler;
    {
      // The handler is copied under the lock and called outside it, so a slow one does not hold up
      // setHandler(), and one that installs a successor does not deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      handler = handler_;
    }
    std::string reply = handler(ex, request);
    // After the 20-byte head a plain packet has room for 4076 bytes of HTTP text and a secured one
    // for 4060. A reply one byte longer goes to the BLOB.
    if (!forceBlobReply_ && kRedfishInlineData + reply.size() <= replyLimit(server)) {
      server.counters.bump("redfish.inline_replies");
      p.bytes().resize(kRedfishInlineData + reply.size(), 0);
      p.setU16(0, static_cast<uint16_t>(p.size()));
      p.setU32(kRedfishInBlobFlag, 0);
      p.setU32(kRedfishInlineLength, static_cast<uint32_t>(reply.size()));
      putBytes(p, kRedfishInlineData, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
      // Changes the claimed length only. The default of 4077 is one more than a 4096-byte packet
      // can hold behind the head.
      if (auto f = server.faults.take(kFaultInlineOverlong, ex.session.device()))
        p.setU32(kRedfishInlineLength, f->params.get("length", 4077).asUInt());
      return 0;
    }
    server.counters.bump("redfish.blob_replies");
    Blob b;
    b.header = defaultBlobHeader("application/octet-stream", "00000000");
    b.etag = "00000000";
    b.data.assign(reply.begin(), reply.end());
    // Stored before serve() sends the reply, so the BLOB is there when the client reads the flag
    // that points to it.
    store_.put(replyId.ns, replyId.key, std::move(b));
    p.bytes().resize(kRedfishInlineData, 0);
    p.setU16(0, static_cast<uint16_t>(p.size()));
    p.setU32(kRedfishInBlobFlag, 1);
    p.setU32(kRedfishInlineLength, 0);
    return 0;
  }

  // Fills out only on success. An inline request of length 0 is refused, while an empty request
  // BLOB is passed on as empty text.
  uint32_t requestText(Exchange& ex, std::string& out) {
    const Packet& rq = ex.request;
    uint32_t mode = rq.u32(kRedfishMode);
    if (mode == kModeInline) {
      uint32_t length = rq.u32(kRedfishLength);
      if (length > kMaxChunk || kRedfishData + length > rq.size()) return refusal::kTooLarge;
      if (length == 0) return refusal::kBadRequest;
      ex.server.counters.bump("redfish.inline_requests");
      out.assign(reinterpret_cast<const char*>(rq.data() + kRedfishData), length);
      return 0;
    }
    if (mode != kModeBlob) return refusal::kBadRequest;
    Id requestId = idAt(rq, kRedfishData);
    auto b = store_.get(requestId.ns, requestId.key);
    if (!b) return refusal::kMissing;
    ex.server.counters.bump("redfish.blob_requests");
    out.assign(b->data.begin(), b->data.end());
    return 0;
  }

  // The largest plain reply whose wire form still fits the 4096-byte device packet.
  static size_t replyLimit(Server& server) {
    // Read anew for each reply, so a changed generation counts from the next one. Generation 5
    // gives 4096 - 16 = 4080, generation 4 the full 4096.
    bool secured = server.config.get().generation >= kFirstSecureGeneration;
    return kMaxPacket - (secured ? kSecuredReplyOverhead : 0);
  }

  BlobStore store_;
  std::atomic<bool> forceBlobReply_{false};
  std::mutex mutex_;
  RedfishHandler handler_;
};

std::mutex g_registryMutex;
// Weak pointers, so the registry does not keep a module alive; the closures held by the server do.
// Registering again for the same address replaces the old entry.
std::map<Server*, std::weak_ptr<BlobModule>> g_registry;

}  // namespace

void setRedfishHandler(Server& server, RedfishHandler handler) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto it = g_registry.find(&server);
  if (it == g_registry.end()) throw std::logic_error("setRedfishHandler: the BLOB store module is not registered");
  // An entry whose module is already gone is passed over silently; only a server that was never
  // registered throws.
  if (auto module = it->second.lock()) module->setHandler(std::move(handler));
}

void registerBlobStoreModule(Server& server) {
  auto module = std::make_shared<BlobModule>();
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry[&server] = module;
  }
  Server* s = &server;
  server.dispatcher.handle(kServiceCommands, kBlobCommand, [module](Exchange& ex) { module->serve(ex); });
  FaultTable& f = server.faults;
  f.declare(kFaultRefuse,
            "the next BLOB request (of sub-function \"sub\", default any) is refused with "
            "\"status\" (default 0x10)");
  f.declare(kFaultSilence, "the next BLOB request (of sub-function \"sub\", default any) gets no reply");
  f.declare(kFaultReadZero, "the next Read reply claims 0 bytes");
  f.declare(kFaultReadOver, "the next Read reply claims \"extra\" (default 1) bytes more than were asked for");
  f.declare(kFaultInlineOverlong, "the next inline Redfish reply claims \"length\" (default 4077) bytes");
  ControlCommands& c = server.control;
  c.add("blobstore", "BLOB store settings (\"set\": {\"force_blob_reply\": BOOL, \"max_blob_size\": BYTES})",
        [module](const Json::Value& rq) { return module->settings(rq); });
  c.add("blobs", "lists the BLOBs (of \"namespace\", default all)",
        [module](const Json::Value& rq) { return module->list(rq); });
  c.add("blob", "one BLOB (\"namespace\", \"key\") with its header and data in base64",
        [module](const Json::Value& rq) { return module->show(rq); });
  c.add("blob_put",
        "stores BLOB \"namespace\"/\"key\": \"data\" (base64) or \"size\" with \"fill\"/\"pattern\"; "
        "[\"etag\"], [\"content_type\"], [\"finalized\"]",
        [module](const Json::Value& rq) { return module->put(rq); });
  c.add("blob_delete", "removes BLOB \"namespace\"/\"key\"",
        [module](const Json::Value& rq) { return module->erase(rq); });
  // The hook and the "blob_reset" command run the same method. Both capture a plain pointer to the
  // server, which must outlive them.
  server.addResetHook([module, s] { module->reset(*s); });
  c.add("blob_reset", "management-processor reset of the BLOB store: \"volatile\" is emptied",
        [module, s](const Json::Value&) { return module->reset(*s); });
}

}  // namespace vsksim
