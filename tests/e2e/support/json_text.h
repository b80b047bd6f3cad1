// JSON text that a run printed (a control reply, a section), as a value.
#pragma once

#include <json/json.h>

#include <string>

namespace e2e {

// A null value when TEXT holds no JSON.
Json::Value parseJson(const std::string& text);

} // namespace e2e
