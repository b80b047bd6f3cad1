// External providers of the Redfish service. A provider is a document in
// /redfish/v1/Providers/ whose "Resources" entries ({"href", "Type"}) each
// claim the page at "href" and the pages below it. The claims are read from
// the tree itself, so seeds and state files hold providers like any document.
#pragma once
#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

#include "http_resources.h"

namespace vsksim::http::providers {

constexpr const char* kCollection = "/redfish/v1/Providers/";

struct Claim {
  std::string href;      // as the entry gives it
  std::string key;       // its path key
  std::string type;      // the entry's "Type", may be empty
  std::string provider;  // path of the provider document
};

std::vector<Claim> claims(const ResourceTree& tree);
// The claim covering PATH: the one with the longest href at or above it.
std::optional<Claim> claimFor(const ResourceTree& tree, const std::string& path);
// The "Type" of an entry whose href is PATH itself; empty when none names it.
std::string typeOf(const ResourceTree& tree, const std::string& path);
// Paths below /redfish/v1/Systems/1/ are provider pages whether claimed or not.
bool inPageArea(const std::string& path);

// Registers DOC as a new provider; a registered provider that claims an href
// DOC claims as well is dropped first (its pages stay). Gives the new path.
std::optional<std::string> add(ResourceTree& tree, const Json::Value& doc);
// Drops the provider at PATH and every page it claims; false when none is there.
bool remove(ResourceTree& tree, const std::string& path);
// Whether PATH names one provider entry (not the collection).
bool isEntry(const ResourceTree& tree, const std::string& path);

}  // namespace vsksim::http::providers
