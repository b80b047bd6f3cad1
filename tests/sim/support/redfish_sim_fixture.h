// The fixture of the sim tests that speak Redfish to vsksim over the
// channel: one simulator of four channel devices, started from a seed, with
// the channel layer's devices pointed at it while it runs. BASE is the
// GoogleTest fixture it stands on (a parameterised one too).
#pragma once
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "device_path_seam.h"
#include "dlexsecurity.internal.h"
#include "redfish.h"
#include "redfish_sim_helpers.h"
#include "vsksim_instance.h"

namespace redfish_sim {

template <class Base = ::testing::Test>
class Fixture : public Base
{
protected:
    // HTTP: the listener's address, none when empty; STATE: the simulator keeps
    // its state in its folder.
    void startSim(const Json::Value& seed, const std::string& http = "", bool state = false)
    {
        krt::sim::VsksimOptions o;
        o.devices = 4;
        o.driverWaitMs = 50;
        o.seed = compact(seed);
        o.http = http;
        o.state = state;
        sim_ = std::make_unique<krt::sim::VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        DLEXSEC::s_Generation = 0; // each simulator may be another generation
    }

    void TearDown() override
    {
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    // The document at PATH, null when there is none.
    Json::Value document(const std::string& path)
    {
        Json::Value rq;
        rq["cmd"] = "resource";
        rq["path"] = path;
        return sim_->control(rq).get("document", Json::Value());
    }

    std::unique_ptr<krt::sim::VsksimInstance> sim_;
};

} // namespace redfish_sim
