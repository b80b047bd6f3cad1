/*
 * Presents each existing device as a file in one flat directory and turns the kernel's FUSE
 * requests into calls on the server. Lookup and readdir map names to inodes; open obtains a server
 * handle that travels in fi->fh to read, write, poll, flush and release. serveDevices() sets up
 * the session, mounts it, runs the worker threads and takes everything down again. The callbacks
 * run on several threads at once and share the one Server.
 */
#include "fusefs.h"

// Must stand before the include, since libfuse's header picks its API by this value.
#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "server.h"

namespace vsksim {
namespace {

constexpr const char* kDevicePrefix = "zkvsk-d0ccb";
// Inode 1 is the root, so device 0 is inode 2 and device 12 is inode 14.
constexpr fuse_ino_t kFirstDeviceIno = FUSE_ROOT_ID + 1;

// The pointer is the user data given to fuse_session_new() in serveDevices().
Server& serverOf(fuse_req_t req) { return *static_cast<Server*>(fuse_req_userdata(req)); }

int deviceOfIno(fuse_ino_t ino) { return ino >= kFirstDeviceIno ? static_cast<int>(ino - kFirstDeviceIno) : -1; }

// "zkvsk-d0ccb12" -> 12; -1 for any other name (no sign, no leading zero).
int deviceOfName(const char* name) {
  size_t plen = std::strlen(kDevicePrefix);
  if (std::strncmp(name, kDevicePrefix, plen) != 0) return -1;
  const char* digits = name + plen;
  size_t n = std::strlen(digits);
  // Each device has just one spelling: "0" and "999" pass, "007" and "1000" do not. Three digits
  // at most also keep atoi() within range.
  if (n == 0 || n > 3 || (n > 1 && digits[0] == '0')) return -1;
  for (size_t i = 0; i < n; ++i)
    if (digits[i] < '0' || digits[i] > '9') return -1;
  return std::atoi(digits);
}

std::string deviceName(int device) { return kDevicePrefix + std::to_string(device); }

bool fillAttr(Server& server, fuse_ino_t ino, struct stat& st) {
  std::memset(&st, 0, sizeof(st));
  st.st_ino = ino;
  if (ino == FUSE_ROOT_ID) {
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
    return true;
  }
  if (!server.deviceExists(deviceOfIno(ino))) return false;
  // The size stays 0 although reads return data; direct_io, set in opOpen(), keeps the kernel from
  // taking that size as the end of the file.
  st.st_mode = S_IFREG | 0600;
  st.st_nlink = 1;
  return true;
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Server& server = serverOf(req);
  int device = deviceOfName(name);
  fuse_entry_param e{};
  // The tests run in this order so that a negative device number is never turned into an inode.
  if (parent != FUSE_ROOT_ID || device < 0 || !fillAttr(server, kFirstDeviceIno + device, e.attr)) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  // No caching: the device set may change under the control socket.
  e.ino = kFirstDeviceIno + device;
  e.attr_timeout = 0;
  e.entry_timeout = 0;
  fuse_reply_entry(req, &e);
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  struct stat st;
  if (!fillAttr(serverOf(req), ino, st)) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  fuse_reply_attr(req, &st, 0);
}

void addEntry(fuse_req_t req, std::vector<char>& buf, const std::string& name, fuse_ino_t ino, mode_t mode) {
  struct stat st {};
  st.st_ino = ino;
  st.st_mode = mode;
  size_t old = buf.size();
  // Without a buffer the call writes nothing and just returns the space the entry needs.
  size_t need = fuse_add_direntry(req, nullptr, 0, name.c_str(), nullptr, 0);
  buf.resize(old + need);
  // The offset stored with an entry is where the next one starts, which is what the kernel sends
  // back to continue the listing.
  fuse_add_direntry(req, buf.data() + old, need, name.c_str(), &st, static_cast<off_t>(buf.size()));
}

void opReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  if (ino != FUSE_ROOT_ID) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  Server& server = serverOf(req);
  // The full listing is rebuilt for each call, and the offset is a byte position in it. "." and
  // ".." take 32 bytes each, so the first device entry starts at 64.
  std::vector<char> buf;
  addEntry(req, buf, ".", FUSE_ROOT_ID, S_IFDIR);
  addEntry(req, buf, "..", FUSE_ROOT_ID, S_IFDIR);
  for (int d = 0; d < server.deviceCount(); ++d)
    if (server.deviceExists(d)) addEntry(req, buf, deviceName(d), kFirstDeviceIno + d, S_IFREG);
  // An empty reply tells the kernel that the directory has ended.
  if (static_cast<size_t>(off) >= buf.size()) {
    fuse_reply_buf(req, nullptr, 0);
    return;
  }
  // The cut may fall inside an entry. The kernel ignores the incomplete one and asks again from
  // the offset of the last whole entry.
  fuse_reply_buf(req, buf.data() + off, std::min(size, buf.size() - static_cast<size_t>(off)));
}

// The process behind a request; the kernel names the thread.
pid_t processOf(fuse_req_t req) {
  const pid_t thread = fuse_req_ctx(req)->pid;
  std::ifstream status("/proc/" + std::to_string(thread) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::atol(line.c_str() + 5));
  // Falls back to the thread's own number when its status file cannot be read, for instance
  // because it has already exited.
  return thread;
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (ino == FUSE_ROOT_ID) {
    fuse_reply_err(req, EISDIR);
    return;
  }
  uint64_t handle = 0;
  int e = serverOf(req).open(deviceOfIno(ino), handle, processOf(req));
  if (e != 0) {
    fuse_reply_err(req, e);
    return;
  }
  fi->fh = handle;
  // One write(2) is one packet and one read(2) one reply: no page cache, no offsets.
  fi->direct_io = 1;
  fi->nonseekable = 1;
  fi->keep_cache = 0;
  // The reply fails when the open(2) was interrupted. The kernel then sends no release for this
  // handle, so it must be given back here or the device would stay open.
  if (fuse_reply_open(req, fi) != 0) serverOf(req).release(handle);
}

void opRead(fuse_req_t req, fuse_ino_t, size_t size, off_t, fuse_file_info* fi) {
  // No reply is sent here: the request itself goes to the server, which has to answer it.
  serverOf(req).read(fi->fh, req, size);
}

void opWrite(fuse_req_t req, fuse_ino_t, const char* buf, size_t size, off_t, fuse_file_info* fi) {
  int e = serverOf(req).write(fi->fh, reinterpret_cast<const uint8_t*>(buf), size);
  if (e != 0) {
    fuse_reply_err(req, e);
  } else {
    // A packet is taken whole or refused with an errno, so a success reports the full size and
    // never a short write.
    fuse_reply_write(req, size);
  }
}

void opPoll(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, fuse_pollhandle* ph) {
  // The poll handle goes to the server along with the query; it is null when the kernel wants no
  // later notification.
  fuse_reply_poll(req, serverOf(req).poll(fi->fh, ph));
}

void opFlush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  // Flush comes with each close(2) of a descriptor, including duplicates and those inherited by a
  // child, so it does not mean that the open file is finished. The server gets the closing process
  // to tell them apart; release follows once, after the last close.
  serverOf(req).flushed(fi->fh, processOf(req));
  fuse_reply_err(req, 0);
}

void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  serverOf(req).release(fi->fh);
  fuse_reply_err(req, 0);
}

fuse_lowlevel_ops makeOps(bool withPoll) {
  fuse_lowlevel_ops ops{};
  ops.lookup = opLookup;
  ops.getattr = opGetattr;
  ops.readdir = opReaddir;
  ops.open = opOpen;
  ops.read = opRead;
  ops.write = opWrite;
  ops.flush = opFlush;
  ops.release = opRelease;
  // Without poll the kernel reports every device readable, for the whole mount.
  if (withPoll) ops.poll = opPoll;
  return ops;
}

}  // namespace

int serveDevices(Server& server, const std::string& mount, bool withPoll, const std::function<bool()>& ready) {
  fuse_lowlevel_ops ops = makeOps(withPoll);
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  // auto_unmount: fusermount3 removes the mount even if this process is killed.
  if (fuse_opt_add_arg(&args, "vsksim") != 0 ||
      fuse_opt_add_arg(&args, "-oauto_unmount,fsname=vsksim,subtype=vsksim") != 0) {
    std::fprintf(stderr, "vsksim: out of memory\n");
    return 1;
  }
  fuse_session* se = fuse_session_new(&args, &ops, sizeof(ops), &server);
  fuse_opt_free_args(&args);
  if (!se) return 1;
  // Stays a failure unless the loop runs and ends normally, so a failed mount or a false from
  // ready() gives exit status 1.
  int status = 1;
  if (fuse_set_signal_handlers(se) == 0) {
    if (fuse_session_mount(se, mount.c_str()) == 0) {
      if (ready()) {
        fuse_loop_config* cfg = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(cfg, 0);
        fuse_loop_cfg_set_idle_threads(cfg, 4);
        // A worker handles one request at a time, so at most 64 callbacks run at once, and one
        // that blocks holds up its thread.
        fuse_loop_cfg_set_max_threads(cfg, 64);
        int rc = fuse_session_loop_mt(se, cfg);
        fuse_loop_cfg_destroy(cfg);
        // The signal handlers end the loop with the signal's number: that is
        // the normal way out. Anything else is a failure.
        status = (rc == 0 || rc == SIGTERM || rc == SIGINT || rc == SIGHUP) ? 0 : 1;
      }
      server.shutdown();
      fuse_session_unmount(se);
    } else {
      std::fprintf(stderr, "vsksim: cannot mount %s\n", mount.c_str());
    }
    fuse_remove_signal_handlers(se);
  }
  // Also reached when the signal handlers or the mount failed. After a successful mount it is the
  // second call, so shutdown() must bear being repeated. It precedes the destroy because the
  // server was handed requests and poll handles that belong to the session.
  server.shutdown();
  fuse_session_destroy(se);
  return status;
}

}  // namespace vsksim
