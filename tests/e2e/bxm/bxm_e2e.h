// What the update-manager tool's end-to-end tests share: the stand-in host
// with the baseline builder, the JSON lines a run printed, and the input-file
// frame of a text.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#pragma once

#include "bxmframe.h"
#include "devhost_run.h"
#include "json_text.h"

#include <string>
#include <vector>

namespace bxme2e {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kKey = "00112233445566778899aabbccddeeff";
const std::string kUser = "krtadmin";
const std::string kPassword = "Krt-Sim-Pass1";

// Runs the script in a fresh stand-in host seeded with krt.json, after the
// prelude, with $MB (make-baseline), $S (the stand-ins' state) and the shell
// function "state N" (sets vsksim's security state).
inline e2e::Outcome inHost(const std::string& script, const std::string& prelude = std::string())
{
    const std::string common = "MB=" + kSource
                               + "/devhost/bxm/make-baseline; S=/run/devhost; cd /tmp; "
                                 "state() { vsksimctl --quiet "
                                 "\"{\\\"cmd\\\":\\\"config\\\",\\\"set\\\":{\\\"security_state\\\":$1}}\"; }; ";
    return e2e::enter(
        {"--seed", kSeed, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c", common + prelude + script});
}

using e2e::jsonLines;
using e2e::quoted;
using e2e::strings;

const std::string kSettingsPage = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRootPage = "/redfish/v1/systems/1/zkkrt/";
const std::string kSystem = "/redfish/v1/Systems/1/";

// A shell line that merges the JSON document into vsksim's stored one.
inline std::string patch(const std::string& path, const std::string& json)
{
    return e2e::simPatch(path, json);
}

// The probe ($P) with the registration files of the checkout and the account.
inline std::string probe(const std::string& tool, const std::string& steps, int lyn10 = 1)
{
    return "$P --install " + kSource + "/bin --tool " + tool + " --lyn10 " + std::to_string(lyn10) + " --user " + kUser
           + " --password " + kPassword + " " + steps + "; ";
}

// The shell lines with each TREE replaced by the tree.
inline std::string inTree(std::string lines, const std::string& tree)
{
    for (size_t at; (at = lines.find("TREE")) != std::string::npos;)
        lines.replace(at, 4, tree);
    return lines;
}

// The input file of a text, encrypted as the tool expects it.
inline std::string inputFile(const std::string& text, const std::string& key = kKey)
{
    return bxmframe::encryptBlocks(bxmframe::framed(text), key);
}

} // namespace bxme2e
