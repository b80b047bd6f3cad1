// The health log's small file store: flat files by name, folders as name
// prefixes ("dir/file"), a current folder, open-file and folder handles.
// Thread-safe.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vsksim {

class HealthLogFiles {
 public:
  static constexpr size_t kMaxChunk = 512;
  static constexpr size_t kEntrySize = 72;

  // Result word; HANDLE is set on success. Modes: "r" (must exist), "w"
  // (create or empty), "a" (create, write at the end); a "+" is accepted.
  int32_t open(const std::string& name, const std::string& mode, uint32_t& handle);
  int32_t close(uint32_t handle);
  // Result word; OUT gets at most LENGTH bytes from the file position.
  int32_t read(uint32_t handle, size_t length, std::vector<uint8_t>& out);
  int32_t write(uint32_t handle, const uint8_t* data, size_t length, size_t& written);
  // The new position, or a negative result.
  int32_t seek(uint32_t handle, int32_t offset, uint32_t origin);
  int32_t remove(const std::string& name);
  int32_t size(const std::string& name, uint32_t& size);

  // 0 when the folder has no files.
  uint32_t openDir(const std::string& name);
  // Result word; PRESENT tells whether ENTRY holds one.
  int32_t readDir(uint32_t handle, bool& present, uint8_t entry[kEntrySize]);
  void rewindDir(uint32_t handle);
  void closeDir(uint32_t handle);
  void changeDir(const std::string& name);

  void put(const std::string& name, const std::string& content);  // for seeds
  void reset();                                                   // handles are gone, files stay
  Json::Value toJson() const;

 private:
  struct OpenFile {
    std::string name;
    size_t position = 0;
    bool writable = false;
    bool append = false;
  };
  struct OpenDir {
    std::vector<std::string> names;
    size_t next = 0;
  };
  std::string path(const std::string& name) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<uint32_t, OpenFile> openFiles_;
  std::map<uint32_t, OpenDir> openDirs_;
  std::string cwd_;  // "" is the top; else "dir/"
  uint32_t nextHandle_ = 1;
};

}  // namespace vsksim
