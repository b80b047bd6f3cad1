// Helpers of the sim tests that speak Redfish: texts, JSON and one request
// through the client.
#pragma once
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>
#include <vector>

#include "redfish.h"

namespace redfish_sim {

inline std::string str(const zksrv::HttpText& t)
{
    return std::string(t.c_str(), t.length());
}

inline Json::Value parse(const std::string& text)
{
    Json::Value v;
    std::istringstream in(text);
    Json::CharReaderBuilder b;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << text.substr(0, 300);
    return v;
}

inline std::string compact(const Json::Value& v)
{
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
}

// One request with an optional body; the client's result code.
inline int send(redfish::Client& c, const char* method, const std::string& uri, const std::string& body,
                redfish::Response& r)
{
    return c.Transaction(method, uri.c_str(), nullptr, body.empty() ? nullptr : body.c_str(), body.size(), &r);
}

// "METHOD path status" of each request the simulator logged.
inline std::vector<std::string> requestLines(const Json::Value& logged)
{
    std::vector<std::string> out;
    for (const auto& r : logged)
        out.push_back(r["method"].asString() + " " + r["path"].asString() + " " + std::to_string(r["status"].asInt()));
    return out;
}

} // namespace redfish_sim
