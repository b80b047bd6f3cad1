/*
 * Maps section names to load and save callbacks and passes whole JSON documents through them.
 * loadFile() parses a file and hands it to load(), which calls one callback per member; saveFile()
 * writes what save() collects. Sections must be added before a document naming them is loaded,
 * since an unknown name is an error.
 */
#include "sections.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vsksim {

void Sections::add(const std::string& name, Load load, Save save) {
  sections_[name] = {std::move(load), std::move(save)};
}

void Sections::loadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Json::CharReaderBuilder b;
  Json::Value doc;
  std::string errors;
  if (!Json::parseFromStream(b, in, &doc, &errors)) throw std::runtime_error(path + ": " + errors);
  try {
    load(doc);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

void Sections::load(const Json::Value& doc) {
  if (!doc.isObject()) throw std::runtime_error("expected a JSON object");
  // Members come sorted by name, not in file order. Sections ahead of an unknown or failing one
  // have already been loaded when the exception leaves.
  for (const auto& name : doc.getMemberNames()) {
    auto it = sections_.find(name);
    if (it == sections_.end()) throw std::runtime_error("unknown section \"" + name + "\"");
    it->second.load(doc[name]);
  }
}

Json::Value Sections::save() const {
  Json::Value doc(Json::objectValue);
  for (const auto& [name, entry] : sections_) {
    if (entry.save) doc[name] = entry.save();
  }
  return doc;
}

void Sections::saveFile(const std::string& path) const {
  // Written aside and renamed, so a crash never leaves half a state file.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp);
    Json::StreamWriterBuilder b;
    b["indentation"] = "  ";
    out << Json::writeString(b, save()) << "\n";
    // Flushing brings out buffered write errors while the old file is still in place; the block
    // then closes the stream before the rename.
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
}

}  // namespace vsksim
