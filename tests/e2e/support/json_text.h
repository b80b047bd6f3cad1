// JSON text that a run printed (a control reply, a section), as a value.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace e2e {

// A null value when TEXT holds no JSON.
Json::Value parseJson(const std::string& text);

// The lines of TEXT that hold JSON, as values, in order.
std::vector<Json::Value> jsonLines(const std::string& text);

// The strings of a JSON list.
std::vector<std::string> strings(const Json::Value& list);

// The documents of a section's vsksimctl resource reads (its lines that
// hold JSON), in order.
std::vector<Json::Value> documentsIn(const std::string& section);

// The message ids of a Settings page's "AdditionalMessageIDs", the empty
// entries left out.
std::vector<std::string> additionalIds(const Json::Value& settings);

} // namespace e2e
