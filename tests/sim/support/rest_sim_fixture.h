// The REST layer's sim tests share this: vsksim on devhost/scenarios/krt.json
// (or another seed there) at a chosen security state, the device layer turned
// to it, the access library's debug log (checked for the password
// afterwards), and readers of vsksim's sessions and request log.
#pragma once

#include "credfishlib.h"

#include "debugprintimpl.h"
#include "device_path_seam.h"
#include "dlexsecurity.internal.h"
#include "redfish_sim_helpers.h"
#include "vsksim_instance.h"

#include <QString>

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rest_sim {

using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;
using redfish_sim::parse;

const char* const kUser = "krtadmin";
const char* const kPassword = "Krt-Sim-Pass1";
const char* const kSystem = "/redfish/v1/Systems/1/";

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The seed NAME of devhost/scenarios/ at the security state.
Json::Value scenario(int securityState, const std::string& name = "krt.json")
{
    Json::Value seed = parse(readFile(std::string(KRT_SOURCE_DIR) + "/devhost/scenarios/" + name));
    seed["config"]["security_state"] = securityState;
    return seed;
}

class RestSim : public ::testing::Test
{
protected:
    void start(int securityState, const std::string& seedName = "krt.json")
    {
        VsksimOptions o;
        o.devices = 4;
        o.driverWaitMs = 50;
        o.seed = redfish_sim::compact(scenario(securityState, seedName));
        sim_ = std::make_unique<VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        DLEXSEC::s_Generation = 0;
        debugLog_ = sim_->folder() + "/debug.log";
        _DebugPrintInitialize(nullptr, debugLog_.c_str(), nullptr);
        _DebugPrintSetMaxLevel(-1, 15);
    }

    void TearDown() override
    {
        _DebugPrintTerminate();
        EXPECT_EQ(readFile(debugLog_).find(kPassword), std::string::npos) << "password in the debug log";
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    void fault(const std::string& json) { sim_->fault(parse(json)); }
    Json::Value sessions() { return sim_->command("redfish")["sessions"]; }
    int64_t lastRequest() { return sim_->command("requests")["last"].asInt64(); }
    // The requests of the channel logged after SINCE.
    Json::Value requestsSince(int64_t since)
    {
        Json::Value rq;
        rq["source"] = "channel";
        rq["since"] = static_cast<Json::Int64>(since);
        return sim_->command("requests", rq)["requests"];
    }
    static std::vector<std::string> lines(const Json::Value& logged) { return redfish_sim::requestLines(logged); }

    static std::unique_ptr<CRedfishLib> client(const char* user = kUser, const char* password = kPassword)
    {
        return std::make_unique<CRedfishLib>(QString::fromLatin1(user), QString::fromLatin1(password));
    }
    static int call(CRedfishLib& lib, const char* operation, const std::string& link, QByteArray& output,
                    const QString& body = QString())
    {
        return lib.executeRedfishCall(QString::fromLatin1(operation), QString::fromStdString(link), body, output);
    }

    std::unique_ptr<VsksimInstance> sim_;
    std::string debugLog_;
};

} // namespace rest_sim
