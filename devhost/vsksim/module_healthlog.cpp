// The health-log service (service 0x11): feeders, descriptors and records in
// group 2, a small file store in group 1. Requests are 1008 bytes, replies
// 592 with the result word at 8. What the feeders sent is kept decoded and
// read back through the control socket.
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "healthlog_feeders.h"
#include "healthlog_files.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

// Decodes fixed-layout requests and passes their fields to two stores, one for feeders and one for
// files. Service picks the group and operation, and its helpers cut out the fields, check the
// sizes and return the result word for the reply. The stores and the list of stale sessions live
// in one HealthLog, shared by the request handler, the device gate, the reset hook and the control
// commands. A reset empties the stores and can also mark the open sessions, which the gate then
// fails.
constexpr uint8_t kService = 0x11;
constexpr uint16_t kCommand = 0;
constexpr size_t kRequestSize = 1008;
constexpr size_t kReplySize = 592;
constexpr size_t kResult = 8;
// Offset 8 is the group in a request and the result in a reply.
constexpr size_t kGroup = 8;
constexpr size_t kOperation = 12;

constexpr uint32_t kGroupFiles = 1;
constexpr uint32_t kGroupFeeders = 2;

constexpr const char* kFaultRefuseRegister = "healthlog_refuse_register";
constexpr const char* kFaultRefuseAllocate = "healthlog_refuse_allocate";
constexpr const char* kFaultRefuseLog = "healthlog_refuse_log";

// Group 2 request fields.
namespace feed {
constexpr size_t kName = 16, kNameSize = 32;
constexpr size_t kClass = 48, kFlags = 52, kRecordSize = 56, kRecordCount = 60;
// Offsets overlap because each operation has its own layout: 16 is the name in a registration and
// the handle elsewhere, and 20 is a kind, a filter type, a data size or a class name.
constexpr size_t kHandle = 16, kKind = 20, kListSize = 24, kList = 28;
constexpr size_t kCode = 28;
constexpr size_t kFilterType = 20, kFilterCount = 24, kFilterEntries = 28;
constexpr size_t kDataSize = 20, kInstance = 24, kField = 28, kData = 32;
constexpr size_t kClassName = 20;
constexpr size_t kReplyHandle = 12;
constexpr uint32_t kMaxList = 960;
// The most that fits the request: 28 + 245 * 4 = 1008 bytes. kMaxData is reached the same way, as
// 32 + 976 = 1008.
constexpr uint32_t kMaxFilterEntries = 245;
constexpr uint32_t kMaxData = 976;
constexpr uint32_t kCodeKind = 2;
}  // namespace feed

// Group 1 request and reply fields.
namespace file {
constexpr size_t kHandle = 20, kName = 24, kNameSize = 32, kMode = 60, kModeSize = 8;
constexpr size_t kLength = 68, kOffset = 72, kOrigin = 76, kData = 80;
constexpr size_t kDirName = 16, kDirNameSize = 64, kDirHandle = 80;
// kReplySize here is the offset of a file's size in the reply, not the packet size of the same
// name outside this namespace.
constexpr size_t kReplyHandle = 20, kReplyLength = 16, kReplySize = 68;
constexpr size_t kReplyEntryPresent = 84, kReplyEntry = 88;
}  // namespace file

// Descriptors open at a reset fail with EIO until the client opens anew, the
// way a real reset shows on the host.
class StaleSessions {
 public:
  // Adds the sessions open now to those marked earlier and drops the ones that have ended, so the
  // list does not keep growing with dead entries. A session marked twice does no harm, as gate()
  // stops at the first match.
  void markOpen(Server& server) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::weak_ptr<ChannelSession>> live;
    for (auto& w : stale_)
      if (!w.expired()) live.push_back(w);
    for (auto& s : server.sessions()) live.push_back(s);
    stale_.swap(live);
  }
  // Returns EIO for a marked session and 0 for others. Comparing through lock() matters: a new
  // session that gets the address of an ended one is not mistaken for it, because the old weak
  // pointer has expired.
  int gate(ChannelSession& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& w : stale_) {
      auto s = w.lock();
      if (s && s.get() == &session) return EIO;
    }
    return 0;
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<ChannelSession>> stale_;
};

struct HealthLog {
  HealthLogFeeders feeders;
  HealthLogFiles files;
  StaleSessions stale;
};

// Stops at the first zero byte or at the field's end, so a 32-byte field without a terminator
// gives all 32 characters.
std::string text(const Packet& p, size_t off, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && p.u8(off + i) != 0; ++i) out += static_cast<char>(p.u8(off + i));
  return out;
}

int32_t faultResult(const Fault& f, int32_t fallback) { return f.params.get("result", fallback).asInt(); }

// Can be copied, as the dispatcher takes it by value: copies share the HealthLog through log_ and
// refer to the same server.
class Service {
 public:
  Service(Server& server, std::shared_ptr<HealthLog> log) : server_(server), log_(std::move(log)) {}

  void operator()(Exchange& ex) {
    const Packet& rq = ex.request;
    Packet reply = Packet::replyTo(rq, kReplySize);
    uint32_t group = rq.u32(kGroup), op = rq.u32(kOperation);
    server_.counters.bump("healthlog.requests");
    // Counted before the size check, so malformed requests show up in the counters too.
    server_.counters.bump("healthlog.g" + std::to_string(group) + ".op" + std::to_string(op));
    // Stays in force for a request that is not exactly 1008 bytes long or names another group;
    // such a request still gets a full reply.
    int32_t result = healthlog::kBadRequest;
    if (rq.size() == kRequestSize) {
      if (group == kGroupFeeders)
        result = feeders(ex, op, reply);
      else if (group == kGroupFiles)
        result = files(rq, op, reply);
    }
    reply.setU32(kResult, static_cast<uint32_t>(result));
    ex.reply(std::move(reply));
  }

 private:
  int32_t feeders(Exchange& ex, uint32_t op, Packet& reply) {
    const Packet& rq = ex.request;
    HealthLogFeeders& f = log_->feeders;
    // Read for every operation but meaningful only where the layout has a handle at 16. In a
    // registration these bytes are the start of the name, and the value goes unused.
    uint32_t handle = rq.u32(feed::kHandle);
    switch (op) {
      case 1:
        return registerFeeder(ex, reply);
      case 2:
        return f.unregisterFeeder(handle);
      case 3:
        if (rq.u32(feed::kKind) != feed::kCodeKind) return healthlog::kBadRequest;
        return f.setCode(handle, rq.u32(feed::kCode));
      case 4: {
        uint32_t size = rq.u32(feed::kListSize);
        if (size > feed::kMaxList) return healthlog::kBadRequest;
        // The list is passed as a pointer into the request. The bound of 960 keeps it inside,
        // since 28 + 960 = 988 is below 1008.
        return f.describe(handle, rq.u32(feed::kKind), rq.data() + feed::kList, size);
      }
      case 5:
        return setFilter(rq);
      case 6:
      case 7:
      case 8:
      case 9:
      case 11:
        return logData(ex, op);
      case 13: {
        if (server_.faults.take(kFaultRefuseAllocate, ex.session.device())) return healthlog::kNoClass;
        // What allocateClass() returns goes out as the result word itself; there is no separate
        // reply field for it.
        return f.allocateClass(text(rq, feed::kClassName, feed::kNameSize));
      }
      default:
        return healthlog::kBadRequest;
    }
  }

  int32_t registerFeeder(Exchange& ex, Packet& reply) {
    if (auto fault = server_.faults.take(kFaultRefuseRegister, ex.session.device()))
      return faultResult(*fault, healthlog::kRefused);
    const Packet& rq = ex.request;
    FeederRegistration reg{text(rq, feed::kName, feed::kNameSize), rq.u32(feed::kClass), rq.u32(feed::kFlags),
                           rq.u32(feed::kRecordSize), rq.u32(feed::kRecordCount)};
    uint32_t handle = 0;
    int32_t result = log_->feeders.registerFeeder(reg, handle);
    // Written whatever the result is, so a registration that leaves the handle unset reports 0.
    reply.setU32(feed::kReplyHandle, handle);
    return result;
  }

  int32_t setFilter(const Packet& rq) {
    uint32_t count = rq.u32(feed::kFilterCount);
    // Must come before the loop, which otherwise would run past the request on a large count.
    if (count > feed::kMaxFilterEntries) return healthlog::kBadRequest;
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < count; ++i) entries.push_back(rq.u32(feed::kFilterEntries + 4 * i));
    return log_->feeders.setFilter(rq.u32(feed::kHandle), rq.u32(feed::kFilterType), entries);
  }

  // Serves five operations with one layout and passes the operation on, so the feeder store can
  // tell them apart.
  int32_t logData(Exchange& ex, uint32_t op) {
    const Packet& rq = ex.request;
    LogRequest lr;
    lr.handle = rq.u32(feed::kHandle);
    lr.operation = op;
    // The wire word is taken as signed: 0xFFFFFFFF becomes -1.
    lr.instance = static_cast<int32_t>(rq.u32(feed::kInstance));
    lr.field = static_cast<int32_t>(rq.u32(feed::kField));
    uint32_t size = rq.u32(feed::kDataSize);
    // Checked before the fault is taken, so an oversized request does not use it up.
    if (size > feed::kMaxData) return healthlog::kBadRequest;
    if (auto fault = server_.faults.take(kFaultRefuseLog, ex.session.device())) {
      // Tells the feeder store about the refusal, though the record's data never reaches it.
      log_->feeders.noteRefusedLog();
      return faultResult(*fault, healthlog::kRefused);
    }
    lr.data.assign(rq.data() + feed::kData, rq.data() + feed::kData + size);
    return log_->feeders.log(lr);
  }

  int32_t files(const Packet& rq, uint32_t op, Packet& reply) {
    HealthLogFiles& fs = log_->files;
    uint32_t handle = rq.u32(file::kHandle);
    // The names and handles are cut out for every operation although their fields overlap: the
    // directory name at 16 to 79 covers the file handle at 20. Only those that belong to the
    // operation are used below.
    std::string name = text(rq, file::kName, file::kNameSize);
    std::string dir = text(rq, file::kDirName, file::kDirNameSize);
    uint32_t dirHandle = rq.u32(file::kDirHandle);
    switch (op) {
      case 1: {
        uint32_t h = 0;
        int32_t r = fs.open(name, text(rq, file::kMode, file::kModeSize), h);
        reply.setU32(file::kReplyHandle, h);
        return r;
      }
      case 2:
        return fs.close(handle);
      case 3:
        return readFile(rq, reply);
      case 4: {
        size_t written = 0;
        // A longer claim is cut to the chunk limit, not refused; the client learns from the
        // reply's length how much was written.
        size_t length = std::min<size_t>(rq.u32(file::kLength), HealthLogFiles::kMaxChunk);
        int32_t r = fs.write(handle, rq.data() + file::kData, length, written);
        reply.setU32(file::kReplyLength, static_cast<uint32_t>(written));
        return r;
      }
      case 5:
        // The offset is signed, so 0xFFFFFFFC moves by -4.
        return fs.seek(handle, static_cast<int32_t>(rq.u32(file::kOffset)), rq.u32(file::kOrigin));
      case 6:
        return fs.remove(name);
      case 7: {
        uint32_t h = fs.openDir(dir);
        reply.setU32(file::kDirHandle, h);
        // Handle 0 stands for a directory that could not be opened.
        return h ? healthlog::kOk : healthlog::kNotFound;
      }
      case 8:
        return readDir(dirHandle, reply);
      case 9:
        fs.closeDir(dirHandle);
        return healthlog::kOk;
      case 10:
        fs.changeDir(dir);
        return healthlog::kOk;
      case 11: {
        uint32_t size = 0;
        int32_t r = fs.size(name, size);
        reply.setU32(file::kReplySize, size);
        return r;
      }
      case 12:
        fs.rewindDir(dirHandle);
        return healthlog::kOk;
      default:
        return healthlog::kBadRequest;
    }
  }

  int32_t readFile(const Packet& rq, Packet& reply) {
    std::vector<uint8_t> data;
    int32_t r = log_->files.read(rq.u32(file::kHandle), rq.u32(file::kLength), data);
    reply.setU32(file::kReplyLength, static_cast<uint32_t>(data.size()));
    // The file store must return at most 592 - 80 = 512 bytes, which is the room left in the
    // reply; the copy goes by the size of what was read.
    std::memcpy(reply.data() + file::kData, data.data(), data.size());
    return r;
  }

  int32_t readDir(uint32_t handle, Packet& reply) {
    bool present = false;
    uint8_t entry[HealthLogFiles::kEntrySize];
    int32_t r = log_->files.readDir(handle, present, entry);
    reply.setU32(file::kReplyEntryPresent, present ? 1 : 0);
    std::memcpy(reply.data() + file::kReplyEntry, entry, sizeof entry);
    return r;
  }

  Server& server_;
  std::shared_ptr<HealthLog> log_;
};

// The order counts: files are put first so that the answer lists them, and the clearing comes last
// so that the answer still shows what is dropped.
Json::Value readCommand(HealthLog& log, const Json::Value& req) {
  const Json::Value& put = req["put_files"];
  if (!put.isNull() && !put.isObject()) throw ControlError("put_files must be an object of name: text");
  for (const auto& name : put.getMemberNames()) log.files.put(name, put[name].asString());
  Json::Value out;
  out["healthlog"] = log.feeders.toJson();
  out["healthlog"]["files"] = log.files.toJson();
  if (req.get("clear", false).asBool()) log.feeders.clearReceived();
  return out;
}

}  // namespace

void registerHealthLogModule(Server& server) {
  auto log = std::make_shared<HealthLog>();
  server.dispatcher.handle(kService, kCommand, Service(server, log));
  server.faults.declare(kFaultRefuseRegister, "feeder registration gets result \"result\" (default 1)");
  server.faults.declare(kFaultRefuseAllocate, "class allocation gets -1");
  server.faults.declare(kFaultRefuseLog, "log data gets result \"result\" (default 1); the record is not kept");
  server.control.add("healthlog",
                     "health log: classes, feeders, decoded descriptors and records, filters, files; "
                     "\"put_files\": {name: text} first; \"clear\": true drops what was received afterwards",
                     [log](const Json::Value& r) { return readCommand(*log, r); });
  Server* s = &server;
  // Ignores which device operation is asked for, so a marked session fails in all that pass
  // through the gate.
  server.addDeviceGate([log](ChannelSession& session, Server::DeviceOp) { return log->stale.gate(session); });
  // A server-wide reset always marks the open sessions, while the "healthlog_reset" command does
  // so only when asked.
  server.addResetHook([log, s] {
    log->feeders.reset();
    log->files.reset();
    log->stale.markOpen(*s);
  });
  server.control.add("healthlog_reset",
                     "management-processor reset of the health log: classes, feeders and handles are gone; "
                     "\"devices\": true also fails the open descriptors with EIO until reopened",
                     [log, s](const Json::Value& r) {
                       log->feeders.reset();
                       log->files.reset();
                       if (r.get("devices", false).asBool()) log->stale.markOpen(*s);
                       return Json::Value();
                     });
}

}  // namespace vsksim
