// A vsksim of generation 4 (channels in clear), the library started against
// it, one channel object, and the simulator's counters.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device_path_seam.h"
#include "dlexapi.h"
#include "vsksim_instance.h"

class CommandSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        krt::sim::VsksimOptions o;
        o.seed = R"({"config": {"generation": 4, "firmware_major": 2, "firmware_minor": 30,
                            "firmware_date": "2020-02-17", "security_state": 5},
                 "redfish": {"echo": true}})";
        sim_ = std::make_unique<krt::sim::VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        DlexInitialize(nullptr);
        channel_ = std::make_unique<DLEX::Channel>(0);
    }

    void TearDown() override
    {
        if (channel_)
            channel_->Close();
        channel_.reset();
        DlexTerminate();
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    DLEX::Channel* channel() { return channel_.get(); }

    // Module counter NAME since the last reset.
    int64_t named(const std::string& name) { return sim_->named(name); }

    // Requests of COMMAND (service 0) on every device since the last reset.
    int64_t requests(uint16_t command) { return sim_->requests(command); }

    void fault(const std::string& name, Json::Value settings = Json::Value(Json::objectValue))
    {
        settings["name"] = name;
        if (!settings.isMember("count"))
            settings["count"] = 1;
        sim_->fault(settings);
    }

    std::unique_ptr<krt::sim::VsksimInstance> sim_;
    std::unique_ptr<DLEX::Channel> channel_;
};
