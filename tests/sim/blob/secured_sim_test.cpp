// The Redfish exchange and the BLOB store over an encrypted, logged-in
// channel: every reply carries the 16-byte tag, so an inline reply may hold
// 16 bytes less.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device_path_seam.h"
#include "dlexapi.h"
#include "dlexsecurity.h"
#include "dlexsecurity.internal.h"
#include "redfish_text.h"
#include "tulk.cmd.blob.h"
#include "vsksim_instance.h"

namespace {

// Used both for the account seeded into vsksim and for the login, so the two cannot drift apart.
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "Bl0b-test-Pass";

// Builds its own simulator with one account and opens a channel with that account's credentials.
// The device folder, the credentials and the library's state are process-wide, so SetUp and
// TearDown have to set and restore them in a fixed order.
class SecuredBlobSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Json::Value seed, account;
        seed["config"]["generation"] = 5;
        seed["config"]["security_state"] = 4;
        account["user"] = kUser;
        account["password"] = kPassword;
        account["privileges"] = 0x1F;
        seed["security"]["accounts"].append(account);
        seed["redfish"]["echo"] = true;
        krt::sim::VsksimOptions o;
        o.seed = Json::FastWriter().write(seed);
        sim_ = std::make_unique<krt::sim::VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        // This static outlives a test; clearing it keeps a generation found by an earlier test
        // from being applied to this simulator.
        DLEXSEC::s_Generation = 0;
        DlexInitialize(nullptr);
        DLEX_CREDENTIALS c = {};
        c.Type = CredentialTypeUserNamePasswordPlain;
        c.pszUserName = const_cast<char*>(kUser);
        c.pszPassword = const_cast<char*>(kPassword);
        // Has to precede the channel, which is opened under these credentials. If it fails, SetUp
        // ends here and channel_ stays null.
        ASSERT_EQ(0, DlexUseCredentials(&c));
        channel_ = std::make_unique<DLEX::Channel>(0);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, hence the null check. The channel goes first,
        // while the library and the simulator behind it still exist; the simulator goes last.
        if (channel_)
            channel_->Close();
        channel_.reset();
        DLEX_CREDENTIALS none = {};
        none.Type = CredentialTypeNone;
        DlexUseCredentials(&none);
        DlexTerminate();
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    int64_t named(const std::string& name) { return sim_->named(name); }

    // Declared before channel_, so that it is also destroyed after it.
    std::unique_ptr<krt::sim::VsksimInstance> sim_;
    std::unique_ptr<DLEX::Channel> channel_;
};

// 4076 - 16 = 4060 is the last size that fits inline, and 4061 already takes the BLOB road.
TEST_F(SecuredBlobSim, InlineRepliesStopSixteenBytesEarlierAndNothingIsLeftBehind)
{
    struct Case
    {
        size_t reply;
        const char* road;
    } cases[] = {{4060, "redfish.inline_replies"}, {4061, "redfish.blob_replies"}, {20000, "redfish.blob_replies"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        sim_->resetCounters();
        std::string request = requestText(requestForReply(c.reply));
        ustl::vector<unsigned char> reply;
        ASSERT_EQ(0u, Vsk::BLOB::Redfish(channel_.get(), request.data(), request.size(), reply));
        std::string text(reply.begin(), reply.end());
        EXPECT_EQ(echoReply(request), text);
        EXPECT_EQ(1, named(c.road));
        EXPECT_EQ(0, named("security.tag_failures"));
        Json::Value rq;
        rq["namespace"] = "volatile";
        EXPECT_EQ(0u, sim_->command("blobs", rq)["blobs"].size());
    }
    // Read after all three exchanges, to show that none of them cost the session its login.
    Json::Value session = sim_->command("security")["sessions"][0];
    EXPECT_TRUE(session["logged_in"].asBool());
}

} // namespace
