// Sessions negotiated with vsksim (RSA key transport and ECDHE), logged in,
// carrying encrypted traffic; and the refusals, with the results the library
// gives for them. The debug log is on throughout and must show no secret.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debugprintimpl.h"
#include "device_path_seam.h"
#include "dlexapi.h"
#include "dlexsecurity.h"
#include "dlexsecurity.internal.h"
#include "vsksim_instance.h"

using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// Drives the library's channel security against a simulated device that knows one account, and
// compares the result of each call with the simulator's own counters. A test picks a simulated
// configuration with start(), sets credentials, then calls open(), whose ping triggers the key
// negotiation and the login. exchange() then sends single commands on that channel, and
// sessionOf() shows the same session from the simulator's side. Credentials go in before open(),
// because the refusals are expected from that first ping. TearDown() closes everything and finally
// searches the debug log for the password and for any key a test has remembered.
constexpr const char* kUser = "operator";
// The log check searches for this text literally, so it has to stay a string that no ordinary log
// line could contain.
constexpr const char* kPassword = "Zq7-long-Secret-Pw";
constexpr uint32_t kPrivileges = 0x0000011F;
constexpr uint16_t kStatus = 2;
// Serves as the probe for policy: a simulator that requires security refuses it in clear with
// EACCES, while kStatus still passes.
constexpr uint16_t kCredentialsCheck = 0x124;
constexpr uint16_t kUnserved = 0x0FF0; // no module serves it (0x129 is the file repository now)
constexpr uint16_t kKeyAgreement = 0x141;
constexpr uint16_t kLogin = 0x78;

// The defaults give a session with RSA key transport under a policy that requires a login.
struct Mp
{
    int generation = 5;
    // State 3 lets commands through without a login, 4 requires one, and 6 selects ECDHE instead
    // of RSA.
    int securityState = 4;
    int firmwareMajor = 2;
    int firmwareMinor = 10;
};

class SecuritySim : public ::testing::Test
{
protected:
    // The order matters: the simulator must exist before the device directory can point at it, and
    // both must be in place before DlexInitialize looks for devices. A test may call this again
    // after a TearDown() by hand.
    void start(const Mp& mp)
    {
        Json::Value seed;
        seed["config"]["generation"] = mp.generation;
        seed["config"]["security_state"] = mp.securityState;
        seed["config"]["firmware_major"] = mp.firmwareMajor;
        seed["config"]["firmware_minor"] = mp.firmwareMinor;
        Json::Value account;
        account["user"] = kUser;
        account["password"] = kPassword;
        account["privileges"] = kPrivileges;
        seed["security"]["accounts"].append(account);
        VsksimOptions o;
        o.devices = 4;
        o.driverWaitMs = 50;
        o.seed = Json::FastWriter().write(seed);
        sim_ = std::make_unique<VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        logPath_ = sim_->folder() + "/debug.log";
        // Cleared before the log is set up, so values inherited from the caller's environment
        // cannot influence it.
        unsetenv("ZKDEBUGLOG");
        unsetenv("ZKDEBUGLEVEL");
        // Started ahead of DlexInitialize so that the library's start is logged, and later
        // searched, as well.
        _DebugPrintInitialize(nullptr, logPath_.c_str(), nullptr);
        // This value is static and outlives a test, so it is zeroed to keep the generation of an
        // earlier simulator out of this one.
        DLEXSEC::s_Generation = 0;
        DlexInitialize(nullptr);
        initialized_ = true;
    }

    // Each step has its own guard, so this also works when start() never ran or stopped early.
    void TearDown() override
    {
        if (channel_ != nullptr)
            DlexClose(channel_);
        if (initialized_)
            DlexTerminate();
        // Searched after the close and the terminate, so lines written by those calls are covered,
        // and before sim_ goes, because the log lies in its folder.
        if (!logPath_.empty()) {
            _DebugPrintTerminate();
            expectNoSecretInLog();
        }
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    // The casts are there because the credential structure takes non-const pointers. A failing
    // ASSERT leaves only this helper, and the test goes on.
    static void usePassword(const char* user, const char* password)
    {
        DLEX_CREDENTIALS c = {};
        c.Type = CredentialTypeUserNamePasswordPlain;
        c.pszUserName = const_cast<char*>(user);
        c.pszPassword = const_cast<char*>(password);
        ASSERT_EQ(0, DlexUseCredentials(&c));
    }

    static void useNone()
    {
        DLEX_CREDENTIALS c = {};
        c.Type = CredentialTypeNone;
        ASSERT_EQ(0, DlexUseCredentials(&c));
    }

    // Creation is expected to succeed even where the session will be refused; the refusal comes
    // back from the ping, the first call that needs a device.
    int open()
    {
        EXPECT_EQ(0, DlexCreate(&channel_));
        return DlexPing(channel_);
    }

    // One 8-byte request with the next command sequence; the reply status in *status.
    int exchange(uint16_t command, uint32_t* status = nullptr)
    {
        uint8_t request[8] = {};
        // Zeroed, so an exchange that fills in nothing reports status 0. The status therefore
        // means something only together with a return code of 0.
        uint8_t reply[100] = {};
        DLEXSEC::FillHeader(request, 8, DLEX::Channel::GetNextSequenceNumber(), command, 0);
        int rc = DlexPacketExchange(channel_, request, reply, sizeof reply);
        // The command status is the first word after the 8-byte header.
        if (status)
            *status = DLEXSEC::ReadU32(reply + 8);
        return rc;
    }

    // With no session at that index the result is a null value, which reads as an empty string or
    // false.
    Json::Value sessionOf(int index = 0) { return sim_->command("security")["sessions"][index]; }

    int64_t named(const char* name) { return sim_->named(name); }

    int64_t requests(uint16_t command) { return sim_->requests(command); }

    // Keeps the session key for the log check at the end.
    void rememberKey()
    {
        // Needs a channel whose session is already negotiated. The bytes are copied because
        // TearDown() closes the channel before it searches the log.
        auto* context = DLEXSEC::Context(channel_);
        std::memcpy(key_, context->KeyMaterial, sizeof key_);
        std::memcpy(token_, context->SessionToken, sizeof token_);
        haveKey_ = true;
    }

    // Gives an empty string when the file cannot be opened, which the check at the end reports as
    // a failure.
    std::string log()
    {
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string hex(const uint8_t* p, size_t n, const char* format)
    {
        std::string out;
        // Room for the longest format in use, "%02X ", which yields three characters and the
        // terminator; the bytes AB 01 become "AB 01 ".
        char b[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, format, p[i]);
            out += b;
        }
        return out;
    }

    void expectNoSecretInLog()
    {
        std::string text = log();
        // An empty log would pass all the searches below without proving anything.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::string::npos, text.find(kPassword));
        if (!haveKey_)
            return;
        // Covers upper and lower case, with and without spaces. Eight bytes are enough to
        // recognise a key, so a dump cut off after them is still found.
        for (const char* format : {"%02X", "%02x", "%02X ", "%02x "}) {
            EXPECT_EQ(std::string::npos, text.find(hex(key_, 8, format))) << format;
            EXPECT_EQ(std::string::npos, text.find(hex(token_, 8, format))) << format;
        }
    }

    // Encrypted command traffic both ways on a logged-in session: the check and
    // an unserved command (its error reply arrives encrypted and decrypts).
    void expectEncryptedTraffic()
    {
        uint32_t status = 1;
        EXPECT_EQ(0, exchange(kStatus, &status));
        EXPECT_EQ(0u, status);
        // Repeated because state that advances with each packet would go wrong only from the
        // second one on.
        for (int i = 0; i < 3; ++i) {
            status = 1;
            EXPECT_EQ(0, exchange(kCredentialsCheck, &status));
            EXPECT_EQ(0u, status);
        }
        // ENOEXEC shows that the error reply was decrypted and understood; a tag that fails to
        // verify would give EACCES.
        EXPECT_EQ(ENOEXEC, exchange(kUnserved));
    }

    // Without a positive count the field is left out, and the fault then stays armed instead of
    // being used up after one hit.
    void fault(const char* name, int count = -1)
    {
        Json::Value f;
        f["name"] = name;
        if (count > 0)
            f["count"] = count;
        sim_->fault(f);
    }

    std::unique_ptr<VsksimInstance> sim_;
    std::string logPath_;
    bool initialized_ = false;
    HCHANNEL channel_ = nullptr;
    uint8_t key_[32] = {};
    uint8_t token_[32] = {};
    // While this is false the log is searched for the password alone.
    bool haveKey_ = false;
};

TEST_F(SecuritySim, RsaSessionLogsInAndCarriesEncryptedTraffic)
{
    start(Mp{});
    usePassword(kUser, kPassword);
    ASSERT_EQ(0, open());
    rememberKey();
    Json::Value s = sessionOf();
    EXPECT_EQ("ready", s["phase"].asString());
    EXPECT_EQ("rsa", s["mode"].asString());
    EXPECT_TRUE(s["logged_in"].asBool());
    EXPECT_EQ(kUser, s["user"].asString());
    EXPECT_EQ(0, DlexPing(channel_));
    expectEncryptedTraffic();
    // Still one agreement after several pings and commands: the session is reused, not negotiated
    // per exchange.
    EXPECT_EQ(1, named("security.key_agreements_rsa"));
    EXPECT_EQ(1, named("security.logins"));
    EXPECT_EQ(0, named("security.tag_failures"));
    uint32_t privileges = 0;
    EXPECT_EQ(0, DlexGetUserPrivileges(&privileges));
    EXPECT_EQ(kPrivileges, privileges);
    // The same call gives 1 once security has been disabled.
    EXPECT_EQ(3, DlexGetSecuritySupport());
    EXPECT_EQ(0, DlexVerifyCredentials());
    // DlexVerifyCredentials logs in on its own, which raises the count from 1 to 2.
    EXPECT_EQ(2, named("security.logins"));
    EXPECT_NE(std::string::npos, log().find("DlexSec_Authenticate: CredentialType = User name and password"));
}

TEST_F(SecuritySim, EcdheSessionLogsInAndCarriesEncryptedTraffic)
{
    Mp mp;
    mp.securityState = 6;
    start(mp);
    usePassword(kUser, kPassword);
    ASSERT_EQ(0, open());
    rememberKey();
    Json::Value s = sessionOf();
    EXPECT_EQ("ecdhe", s["mode"].asString());
    EXPECT_TRUE(s["logged_in"].asBool());
    expectEncryptedTraffic();
    EXPECT_EQ(1, named("security.key_agreements_ecdhe"));
    EXPECT_EQ(0, named("security.tag_failures"));
    // A reset negotiates a new session with new keys.
    EXPECT_EQ(0, DlexResetSpecial(channel_, 1));
    EXPECT_EQ(0, exchange(kCredentialsCheck));
    EXPECT_EQ(2, named("security.key_agreements_ecdhe"));
    // No request after the reset carried the token of the session before it.
    EXPECT_EQ(0, named("security.denied_token"));
}

TEST_F(SecuritySim, EcdheBeforeFirmware130IsNotOfferedAndTheRequiredPolicyDeniesClearCommands)
{
    Mp mp;
    mp.securityState = 6;
    // Version 1.29 is the last one below the 1.30 limit.
    mp.firmwareMajor = 1;
    mp.firmwareMinor = 29;
    start(mp);
    usePassword(kUser, kPassword);
    EXPECT_EQ(0, open()); // in clear: ping and status are exempt
    EXPECT_EQ(0, exchange(kStatus));
    EXPECT_EQ(EACCES, exchange(kCredentialsCheck));
    // No negotiation was even begun, so the denial above comes from the simulator's policy and not
    // from a failed handshake.
    EXPECT_EQ(0, requests(0x140));
    EXPECT_EQ(1, named("security.denied_clear"));
}

TEST_F(SecuritySim, OptionalSecurityAcceptsNoneCredentialsAndRequiredRefusesThem)
{
    for (int state : {3, 4}) {
        SCOPED_TRACE(state);
        Mp mp;
        mp.securityState = state;
        start(mp);
        useNone();
        ASSERT_EQ(0, open());
        EXPECT_EQ(0, requests(kLogin));
        EXPECT_EQ(state == 3 ? 0 : EACCES, exchange(kCredentialsCheck));
        EXPECT_EQ(state == 3 ? 0 : EACCES, DlexVerifyCredentials());
        // Starts at 1 so that the 0 expected in state 3 proves the call wrote it.
        uint32_t privileges = 1;
        EXPECT_EQ(state == 3 ? 0 : EACCES, DlexGetUserPrivileges(&privileges));
        if (state == 3) {
            EXPECT_EQ(0u, privileges);
        }
        // Run by hand to serve two simulators in one test. The fields are then cleared, or the
        // fixture's own TearDown() would close the channel and terminate the library a second
        // time.
        TearDown();
        channel_ = nullptr;
        initialized_ = false;
        logPath_.clear();
    }
}

TEST_F(SecuritySim, RefusedLoginsEndWith13)
{
    start(Mp{});
    usePassword(kUser, "not the password");
    EXPECT_EQ(EACCES, open());
    EXPECT_EQ(EACCES, DlexVerifyCredentials());
    fault("security_refuse_login");
    usePassword(kUser, kPassword);
    EXPECT_EQ(EACCES, DlexVerifyCredentials());
    // Three attempts were refused: the ping and the first check with the wrong password, then a
    // check with the right one that the fault turned down.
    EXPECT_GE(named("security.logins_refused"), 3);
    EXPECT_EQ(0, named("security.logins"));
}

TEST_F(SecuritySim, UnusableCertificateOrSignatureEndsWith13BeforeAnyKeyAgreement)
{
    struct Case
    {
        const char* fault;
        int state;
    } cases[] = {
        {"security_non_rsa_certificate", 4}, {"security_non_rsa_certificate", 6}, {"security_bad_signature", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " state " + std::to_string(c.state));
        Mp mp;
        mp.securityState = c.state;
        start(mp);
        usePassword(kUser, kPassword);
        // Set after start(), which creates the simulator, and before open(), where the certificate
        // is fetched.
        fault(c.fault);
        EXPECT_EQ(EACCES, open());
        // Together with the zeros below this places the failure: the certificate arrived, and
        // nothing was sent after it.
        EXPECT_GE(named("security.certificates"), 1);
        EXPECT_EQ(0, requests(kKeyAgreement));
        EXPECT_EQ(0, requests(kLogin));
        TearDown();
        channel_ = nullptr;
        initialized_ = false;
        logPath_.clear();
    }
}

TEST_F(SecuritySim, CorruptedTagGives13AndTheNextPacketStillDecrypts)
{
    start(Mp{});
    usePassword(kUser, kPassword);
    ASSERT_EQ(0, open());
    rememberKey();
    fault("security_corrupt_tag", 1);
    EXPECT_EQ(EACCES, exchange(kCredentialsCheck));
    EXPECT_EQ(1, named("security.corrupted_tags"));
    EXPECT_EQ(0, exchange(kCredentialsCheck));
    EXPECT_EQ(0, exchange(kCredentialsCheck));
    // The channel recovered inside the same session; a count of 2 would mean it had negotiated
    // again.
    EXPECT_EQ(1, named("security.key_agreements_rsa"));
    EXPECT_NE(std::string::npos, log().find("DlexSec_ProcessRecvPacket: GCM tag mismatch"));
}

TEST_F(SecuritySim, WithoutSecurityEveryPacketIsClear)
{
    Mp mp;
    mp.generation = 4;
    start(mp);
    usePassword(kUser, kPassword);
    EXPECT_EQ(0, DlexIsSecuritySupported());
    // The credentials were accepted above, yet none count as held when the device has no security
    // to use them with.
    EXPECT_FALSE(DlexHasCredentials());
    ASSERT_EQ(0, open());
    EXPECT_EQ(0, exchange(kCredentialsCheck));
    EXPECT_EQ(0, requests(0x140));
    EXPECT_EQ(0, DlexVerifyCredentials());
}

TEST_F(SecuritySim, DisabledSecurityMeetsTheRequiredPolicyWithAccessDenied)
{
    start(Mp{});
    usePassword(kUser, kPassword);
    DlexDisableSecurity();
    EXPECT_EQ(1, DlexGetSecuritySupport());
    // Differs from a device without security, where the same call returns 0.
    EXPECT_EQ(EOPNOTSUPP, DlexVerifyCredentials());
    ASSERT_EQ(0, open());
    EXPECT_EQ(EACCES, exchange(kCredentialsCheck));
    EXPECT_EQ(0, requests(0x140));
}

} // namespace
