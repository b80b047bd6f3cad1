// Channel security of the management processor: certificate, key agreement
// (RSA key transport or ECDHE on P-384), login, and AES-256-GCM on every
// packet that is not exempt, with the session token checked on the way in.
// Crypto from OpenSSL, on purpose not the client library's.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "modules.h"
#include "server.h"
#include "sim_crypto.h"

#ifndef VSKSIM_PKI_DIR
#define VSKSIM_PKI_DIR ""
#endif

namespace vsksim {
namespace {

using crypto::Bytes;

constexpr uint8_t kServiceCommands = 0;
constexpr uint16_t kStatusCommand = 2;
constexpr uint16_t kLoginCommand = 0x78;
constexpr uint16_t kCredentialsCheckCommand = 0x124;
constexpr uint16_t kCertificateCommand = 0x140;
constexpr uint16_t kKeyAgreementCommand = 0x141;
constexpr uint16_t kPingCommand = 0x0FFF;
// Drops the top bit before commands are compared, so 0x8002 is treated like command 2.
constexpr uint16_t kCommandMask = 0x7FFF;
constexpr uint8_t kFlagEncrypted = 0x01;

constexpr int kFirstSecureGeneration = 5;
// From this state on, requests that are not exempt must be encrypted and carry an accepted token;
// below it, encryption is optional.
constexpr int kFirstRequiredState = 4;
// States 4 and 5 therefore demand encryption but still use RSA key transport.
constexpr int kFirstEcdheState = 6;
constexpr uint32_t kStatusRefused = 0x00000001;

constexpr size_t kKeySize = 32;
// Both key agreements deliver 64 bytes, of which only the first 32 become the AES key.
constexpr size_t kKeyMaterialSize = 64;
constexpr size_t kNonceSize = 16;
// GCM uses the first 12 of the 16 stored nonce bytes. The counter in bytes 8-11 lies inside them,
// so each advance gives a new GCM nonce.
constexpr size_t kGcmNonceSize = 12;
constexpr size_t kCounterOffset = 8;
constexpr size_t kTokenSize = 32;
constexpr size_t kTagSize = 16;

// Certificate reply.
constexpr size_t kCertificateReplySize = 3602;
// The fields are packed back to back: the certificate runs from 14 for 3072 bytes up to 3086,
// where the point length follows.
constexpr size_t kCertLength = 12, kCert = 14, kCertMax = 3072;
constexpr size_t kPointLength = 3086, kPoint = 3088;
// Checks against the reply size: 3088 + 256 = 3344 for the signature length, and 3346 + 256 = 3602
// for the end of the packet.
constexpr size_t kSignatureLength = 3344, kSignature = 3346;
constexpr size_t kFieldMax = 256;
// Key-agreement request and reply.
constexpr size_t kKeyAgreementRequestSize = 901;
// The key data ends at 10 + 256 = 266, where the IV begins; the wrapped material ends at 286 + 598
// = 884, where the 16-byte nonce begins, leaving the mode as the last byte at 900.
constexpr size_t kKaLength = 8, kKaData = 10, kKaIv = 266, kKaWrappedLength = 284, kKaWrapped = 286;
constexpr size_t kKaWrappedMax = 598, kKaNonce = 884, kKaMode = 900;
// An uncompressed P-384 point takes 97 bytes: one format byte and two coordinates of 48 bytes.
constexpr size_t kWrappingKeySize = 32, kIvSize = 16, kEcPointSize = 97;
constexpr size_t kKeyAgreementReplySize = 28, kKaReplyNonce = 12;
constexpr uint8_t kModeRsa = 0, kModeEcdhe = 1;
// Login request and reply.
constexpr size_t kLoginRequestSize = 268;
// Two fields of 128 bytes each: 12 + 128 = 140 starts the password and 140 + 128 = 268 is the
// request size.
constexpr size_t kLoginUser = 12, kLoginPassword = 140, kLoginField = 128;
constexpr size_t kLoginReplySize = 56, kLoginPrivileges = 20, kLoginToken = 24;
constexpr size_t kCredentialsCheckReplySize = 24;

constexpr const char* kFaultCorruptTag = "security_corrupt_tag";
constexpr const char* kFaultRefuseLogin = "security_refuse_login";
constexpr const char* kFaultBadSignature = "security_bad_signature";
constexpr const char* kFaultNonRsaCertificate = "security_non_rsa_certificate";

struct Account {
  std::string user;
  std::string password;
  // Handed to the client as it is in the login reply; nothing in this module acts on it.
  uint32_t privileges = 0;
};

// Accounts and the test PKI, shared by every session.
class Settings {
 public:
  void setPkiDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    pkiDir_ = dir;
    // Makes the next pki() call read the new folder; the keys loaded before stay in place until
    // then.
    loaded_ = false;
  }
  std::string pkiDir() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pkiDir_;
  }
  void setAccounts(std::vector<Account> accounts) {
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_ = std::move(accounts);
  }
  // Returns a copy, so callers can walk the list without holding the lock.
  std::vector<Account> accounts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accounts_;
  }
  // Compares exactly and takes the first match. The account is copied to "out" and the result
  // points there, since a pointer into the list would dangle once setAccounts() replaces it.
  const Account* find(const std::string& user, const std::string& password, Account& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& a : accounts_) {
      if (a.user == user && a.password == password) {
        out = a;
        return &out;
      }
    }
    return nullptr;
  }
  // Loads the PKI files on first use; false when one is missing.
  bool pki(Bytes& rsaCert, Bytes& ecCert, EVP_PKEY*& serverKey, EVP_PKEY*& foreignKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_) load();
    // All four files must be usable, even if the current mode or fault would need only some of
    // them.
    if (!serverKey_ || !foreignKey_ || rsaCert_.empty() || ecCert_.empty()) return false;
    rsaCert = rsaCert_;
    ecCert = ecCert_;
    // The raw key pointers stay owned by Settings: callers must not free them, and a later load()
    // replaces the keys behind them.
    serverKey = serverKey_.get();
    foreignKey = foreignKey_.get();
    return true;
  }

 private:
  // Expects the caller to hold the mutex.
  void load() {
    // Set whatever the outcome, so missing files are not looked for again until setPkiDir() is
    // called.
    loaded_ = true;
    rsaCert_ = crypto::readFile(pkiDir_ + "/server-rsa.der").value_or(Bytes());
    ecCert_ = crypto::readFile(pkiDir_ + "/server-ec.der").value_or(Bytes());
    serverKey_ = crypto::loadPrivateKey(pkiDir_ + "/server-rsa.key");
    foreignKey_ = crypto::loadPrivateKey(pkiDir_ + "/foreign-rsa.key");
  }
  mutable std::mutex mutex_;
  std::string pkiDir_ = VSKSIM_PKI_DIR;
  bool loaded_ = false;
  Bytes rsaCert_, ecCert_;
  crypto::Pkey serverKey_, foreignKey_;
  std::vector<Account> accounts_;
};

// Per channel session. A certificate request starts a negotiation over.
struct SecuritySession {
  // The phases are passed in this order: certificate() leads to CertificateSent and keyAgreement()
  // to Ready. Login and encrypted traffic need Ready.
  enum class Phase { None, CertificateSent, Ready };
  std::recursive_mutex mutex;  // the device's requests and the control socket
  Phase phase = Phase::None;
  uint8_t mode = kModeRsa;
  // Exists only between the certificate reply and the end of the key agreement, and only in ECDHE
  // mode.
  crypto::Pkey ecKey;
  uint8_t key[kKeySize] = {};
  // Each direction has its own nonce: this one opens requests, the server's seals replies, and
  // they advance independently.
  uint8_t hostNonce[kNonceSize] = {};
  uint8_t serverNonce[kNonceSize] = {};
  uint8_t token[kTokenSize] = {};
  bool loggedIn = false;
  std::string user;

  // Wipes the keys, nonces, token and login. The mode is left, because certificate() chooses it
  // again before it is next used. Callers hold the session mutex.
  void restart() {
    phase = Phase::None;
    ecKey.reset();
    std::memset(key, 0, sizeof key);
    std::memset(hostNonce, 0, sizeof hostNonce);
    std::memset(serverNonce, 0, sizeof serverNonce);
    std::memset(token, 0, sizeof token);
    loggedIn = false;
    user.clear();
  }
};

const char* phaseName(SecuritySession::Phase p) {
  switch (p) {
    case SecuritySession::Phase::None:
      return "none";
    case SecuritySession::Phase::CertificateSent:
      return "certificate";
    case SecuritySession::Phase::Ready:
      return "ready";
  }
  return "?";
}

// Packets that travel in clear on any session.
bool exempt(const Packet& p) {
  // Only service 0 is protected; packets of other services pass both ways untouched.
  if (p.service() != kServiceCommands) return true;
  uint16_t c = p.command() & kCommandMask;
  // Login and the credentials check are not in this list, so they fall under the encryption rules.
  return c == kStatusCommand || c == kCertificateCommand || c == kKeyAgreementCommand || c == kPingCommand;
}

bool secureGeneration(Server& server) { return server.config.get().generation >= kFirstSecureGeneration; }

// Adds one to the little-endian counter in nonce bytes 8-11.
void advance(uint8_t nonce[kNonceSize]) {
  uint32_t v = 0;
  // Builds the value from the highest byte down. Bytes FF 00 00 00 read as 255 and are written
  // back as 00 01 00 00; after FF FF FF FF the counter wraps to zero without touching the other
  // nonce bytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | nonce[kCounterOffset + i];
  ++v;
  for (int i = 0; i < 4; ++i) nonce[kCounterOffset + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool allZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

std::string field(const Packet& p, size_t off, size_t width) {
  std::string s;
  for (size_t i = 0; i < width; ++i) {
    // Stops at the first zero byte or at the field's width, so a text that fills the whole field
    // needs no terminator.
    uint8_t b = p.u8(off + i);
    if (b == 0) break;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

void put(Packet& p, size_t off, const Bytes& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) p.setU8(off + i, bytes[i]);
}

Bytes take(const Packet& p, size_t off, size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = p.u8(off + i);
  return out;
}

// A refusal keeps the size of the command's normal reply and differs by the status at offset 8.
void refuse(Exchange& ex, size_t size) {
  Packet p = Packet::replyTo(ex.request, size);
  p.setU32(8, kStatusRefused);
  ex.reply(std::move(p));
}

// Wraps the handlers: inbound() turns a sealed request into the plain packet they expect, and
// outbound() seals what they answer. The layer holds no data itself; keys, nonces and token live
// in the channel session, where SecurityModule puts them.
class SecurityLayer : public PacketLayer {
 public:
  // True lets the request go on to its handler; false means it has already been answered with an
  // error.
  bool inbound(Exchange& ex) override {
    if (!secureGeneration(ex.server) || exempt(ex.request)) return true;
    auto& s = ex.session.state<SecuritySession>();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    bool required = ex.server.config.get().securityState >= kFirstRequiredState;
    if (!(ex.request.flags() & kFlagEncrypted)) {
      // Below the required state a clear request passes without any token check.
      if (required) return deny(ex, "security.denied_clear");
      return true;
    }
    if (s.phase != SecuritySession::Phase::Ready) return deny(ex, "security.denied_no_session");
    // The smallest sealed request has an empty payload but still a token of 32 and a tag of 16
    // bytes. Without this test the size arithmetic below would underflow.
    if (ex.request.size() < kHeaderSize + kTokenSize + kTagSize) return deny(ex, "security.denied_short");
    uint8_t nonce[kGcmNonceSize];
    // Copied before the counter moves, so the first request is opened with exactly the nonce sent
    // in the key agreement.
    std::memcpy(nonce, s.hostNonce, kGcmNonceSize);
    // The host has used up this nonce for its packet either way; not advancing after a bad tag
    // would put every later request out of step. Requests denied above do not count.
    advance(s.hostNonce);  // also when the tag fails
    // Covers payload, token and tag. For P payload bytes that is P + 48; the opened packet keeps P
    // + 32 after its header, and P once the token is cut off.
    size_t sealed = ex.request.size() - kHeaderSize;
    Packet request(ex.request.size() - kTagSize);  // header, payload and token
    std::memcpy(request.data(), ex.request.data(), kHeaderSize);
    if (!crypto::gcmOpen(s.key, nonce, ex.request.data() + kHeaderSize, sealed, request.data() + kHeaderSize))
      return deny(ex, "security.tag_failures");
    const uint8_t* token = request.data() + request.size() - kTokenSize;
    if (!tokenAccepted(ex, s, token, required)) return deny(ex, "security.denied_token");
    request.bytes().resize(request.size() - kTokenSize);
    // The length field and the flag must describe the plain packet, since the handlers see it as
    // if it had arrived in clear.
    request.setU16(0, static_cast<uint16_t>(request.size()));
    request.setFlags(static_cast<uint8_t>(request.flags() & ~kFlagEncrypted));
    ex.request = std::move(request);
    return true;
  }

  void outbound(Exchange& ex, Packet& reply) override {
    // A reply cut shorter than its header (a fault) has nothing to seal.
    if (!secureGeneration(ex.server) || exempt(reply) || reply.size() < kHeaderSize) return;
    auto& s = ex.session.state<SecuritySession>();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The phase alone decides: once keys are agreed, a reply is sealed even if its request came in
    // clear.
    if (s.phase != SecuritySession::Phase::Ready) return;
    uint8_t nonce[kGcmNonceSize];
    std::memcpy(nonce, s.serverNonce, kGcmNonceSize);
    // Moves once per sealed reply, error replies included, because GCM must not use a nonce twice
    // with the same key.
    advance(s.serverNonce);
    // The header is copied as it is and only the bytes behind it are sealed, so the packet grows
    // by just the 16-byte tag.
    Packet wire(reply.size() + kTagSize);
    std::memcpy(wire.data(), reply.data(), kHeaderSize);
    crypto::gcmSeal(s.key, nonce, reply.data() + kHeaderSize, reply.size() - kHeaderSize, wire.data() + kHeaderSize);
    if (ex.server.faults.take(kFaultCorruptTag, ex.session.device())) {
      // The tag sits at the end of the packet, and XOR with a non-zero value is certain to change
      // its last byte.
      wire.data()[wire.size() - 1] ^= 0x5A;
      ex.server.counters.bump("security.corrupted_tags");
    }
    wire.setU16(0, static_cast<uint16_t>(wire.size()));
    wire.setFlags(static_cast<uint8_t>(wire.flags() | kFlagEncrypted));
    reply = std::move(wire);
  }

 private:
  // The login carries the zero token; later requests the issued one, or the
  // zero token while security is optional.
  static bool tokenAccepted(const Exchange& ex, const SecuritySession& s, const uint8_t* token, bool required) {
    bool zero = allZero(token, kTokenSize);
    // Login is judged by the zero token alone, so a client that is already logged in must also
    // send zeros to log in again.
    if (ex.request.command() == kLoginCommand) return zero;
    // The login flag is tested too, because before a login the stored token is all zero and would
    // match a zero token.
    if (s.loggedIn && std::memcmp(token, s.token, kTokenSize) == 0) return true;
    return zero && !required;
  }

  // Access denied, as an error reply in the session's wire form.
  bool deny(Exchange& ex, const char* counter) {
    ex.server.counters.bump(counter);
    ex.errorReply(kErrorAccessDenied);
    // Seals the error reply by hand, straight in the reply list. When inbound() calls this it
    // already holds the session mutex and outbound() locks it again, which is why that mutex is
    // recursive. Before Ready the reply stays in clear.
    outbound(ex, ex.replies.back().first);
    return false;
  }
};

// Handles the commands that build up a channel session, in the order certificate, key agreement,
// login, and owns the accounts and keys they use. What it stores in the session is what
// SecurityLayer works with.
class SecurityModule {
 public:
  explicit SecurityModule(Server& server) : server_(server) {}

  void certificate(Exchange& ex) {
    auto& s = ex.session.state<SecuritySession>();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Comes before the checks, so even a refused certificate request ends the previous session.
    s.restart();
    Bytes rsaCert, ecCert;
    EVP_PKEY* serverKey = nullptr;
    EVP_PKEY* foreignKey = nullptr;
    if (!secureGeneration(server_) || !settings_.pki(rsaCert, ecCert, serverKey, foreignKey))
      return refuse(ex, kCertificateReplySize);
    int device = ex.session.device();
    // The fault swaps only the certificate that is sent; signing and decryption go on with the RSA
    // server key.
    const Bytes& cert = server_.faults.take(kFaultNonRsaCertificate, device) ? ecCert : rsaCert;
    Packet p = Packet::replyTo(ex.request, kCertificateReplySize);
    p.setU16(kCertLength, static_cast<uint16_t>(std::min(cert.size(), kCertMax)));
    put(p, kCert, Bytes(cert.begin(), cert.begin() + std::min(cert.size(), kCertMax)));
    // The mode is fixed here for the whole negotiation; a later change of the security state shows
    // from the next certificate request on.
    s.mode = server_.config.get().securityState >= kFirstEcdheState ? kModeEcdhe : kModeRsa;
    if (s.mode == kModeEcdhe) {
      s.ecKey = crypto::p384Generate();
      Bytes point = crypto::publicPoint(s.ecKey.get());
      // With the fault the point itself stays valid and only its signer changes, so a client can
      // notice it only by verifying the signature.
      EVP_PKEY* signer = server_.faults.take(kFaultBadSignature, device) ? foreignKey : serverKey;
      Bytes sig = crypto::rsaSignSha512(signer, point.data(), point.size());
      p.setU16(kPointLength, static_cast<uint16_t>(point.size()));
      put(p, kPoint, point);
      p.setU16(kSignatureLength, static_cast<uint16_t>(sig.size()));
      put(p, kSignature, sig);
    }
    s.phase = SecuritySession::Phase::CertificateSent;
    server_.counters.bump("security.certificates");
    ex.reply(std::move(p));
  }

  void keyAgreement(Exchange& ex) {
    auto& s = ex.session.state<SecuritySession>();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const Packet& rq = ex.request;
    // Demands a certificate reply directly before it, so keys cannot be renewed in a Ready session
    // without starting over. The client must also name the mode that certificate() chose.
    if (!secureGeneration(server_) || s.phase != SecuritySession::Phase::CertificateSent ||
        rq.size() < kKeyAgreementRequestSize || rq.u8(kKaMode) != s.mode)
      return refuseKeyAgreement(ex, s);
    Bytes material = s.mode == kModeEcdhe ? ecdheMaterial(s, rq) : rsaMaterial(rq);
    // Both helpers return an empty result on failure, so this one test covers bad input as well as
    // unwrapped material of the wrong length.
    if (material.size() != kKeyMaterialSize) return refuseKeyAgreement(ex, s);
    std::memcpy(s.key, material.data(), kKeySize);
    // Clears the temporary copy once the key is in the session.
    std::fill(material.begin(), material.end(), 0);
    // The client chooses the nonce for its requests; the server picks the one for its replies
    // below.
    for (size_t i = 0; i < kNonceSize; ++i) s.hostNonce[i] = rq.u8(kKaNonce + i);
    Bytes fresh = crypto::random(kGcmNonceSize);
    // Fills all 16 bytes with zero first, so the four beyond the 12 random ones have a defined
    // value.
    std::memset(s.serverNonce, 0, kNonceSize);
    std::memcpy(s.serverNonce, fresh.data(), kGcmNonceSize);
    s.ecKey.reset();
    // Although the session is now Ready, the reply below still leaves in clear, because the key
    // agreement command is exempt.
    s.phase = SecuritySession::Phase::Ready;
    server_.counters.bump(s.mode == kModeEcdhe ? "security.key_agreements_ecdhe" : "security.key_agreements_rsa");
    Packet p = Packet::replyTo(rq, kKeyAgreementReplySize);
    p.setU32(8, 0);
    // The client needs the starting value of the reply nonce, so it is sent before any sealed
    // reply has advanced it.
    put(p, kKaReplyNonce, Bytes(s.serverNonce, s.serverNonce + kNonceSize));
    ex.reply(std::move(p));
  }

  void login(Exchange& ex) {
    auto& s = ex.session.state<SecuritySession>();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Ready alone is required here; whether the login may arrive in clear has been settled by the
    // layer.
    if (!secureGeneration(server_) || s.phase != SecuritySession::Phase::Ready || ex.request.size() < kLoginRequestSize)
      return refuse(ex, kLoginReplySize);
    std::string user = field(ex.request, kLoginUser, kLoginField);
    std::string password = field(ex.request, kLoginPassword, kLoginField);
    Account account;
    // The fault is taken before the account lookup, so it is used up even by a login that would
    // have failed anyway.
    bool refused = server_.faults.take(kFaultRefuseLogin, ex.session.device()).has_value();
    if (refused || !settings_.find(user, password, account)) {
      server_.counters.bump("security.logins_refused");
      // A failed login leaves an earlier successful one, with its token, in force.
      return refuse(ex, kLoginReplySize);
    }
    Bytes token = crypto::random(kTokenSize);
    // Replaces the token of an earlier login, which is not accepted from now on.
    std::memcpy(s.token, token.data(), kTokenSize);
    s.loggedIn = true;
    s.user = user;
    server_.counters.bump("security.logins");
    Packet p = Packet::replyTo(ex.request, kLoginReplySize);
    p.setU32(8, 0);
    p.setU32(kLoginPrivileges, account.privileges);
    put(p, kLoginToken, token);
    ex.reply(std::move(p));
  }

  // Reached only past the layer's policy: the session is acceptable.
  void credentialsCheck(Exchange& ex) {
    Packet p = Packet::replyTo(ex.request, kCredentialsCheckReplySize);
    p.setU32(8, 0);
    ex.reply(std::move(p));
  }

  void loadSection(const Json::Value& v) {
    if (!v.isObject()) throw std::runtime_error("security: an object is expected");
    if (v.isMember("pki_dir")) settings_.setPkiDir(v["pki_dir"].asString());
    // The whole list is parsed before it replaces the old one, so a malformed entry leaves the
    // accounts as they were.
    if (v.isMember("accounts")) settings_.setAccounts(parseAccounts(v["accounts"]));
  }

  // Leaves out the PKI folder, so saved state does not carry a path of this machine; control()
  // adds it for display.
  Json::Value saveSection() const {
    Json::Value v(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const auto& a : settings_.accounts()) {
      Json::Value j;
      j["user"] = a.user;
      j["password"] = a.password;
      j["privileges"] = a.privileges;
      list.append(j);
    }
    v["accounts"] = list;
    return v;
  }

  Json::Value control(const Json::Value& request) {
    if (request.isMember("set")) {
      try {
        loadSection(request["set"]);
      } catch (const std::exception& e) {
        throw ControlError(e.what());
      }
    }
    Json::Value out = saveSection();
    out["pki_dir"] = settings_.pkiDir();
    Json::Value sessions(Json::arrayValue);
    for (const auto& cs : server_.sessions()) {
      auto& s = cs->state<SecuritySession>();
      // Each session is locked just while it is read, so the list is not one snapshot across all
      // sessions.
      std::lock_guard<std::recursive_mutex> lock(s.mutex);
      Json::Value j;
      j["device"] = cs->device();
      j["phase"] = phaseName(s.phase);
      // Shows "rsa" for a session without a negotiation too, as that is the initial value.
      j["mode"] = s.mode == kModeEcdhe ? "ecdhe" : "rsa";
      j["logged_in"] = s.loggedIn;
      j["user"] = s.user;
      sessions.append(j);
    }
    out["sessions"] = sessions;
    return out;
  }

 private:
  void refuseKeyAgreement(Exchange& ex, SecuritySession& s) {
    // After a failed attempt the client has to begin again with a certificate request.
    s.restart();
    server_.counters.bump("security.key_agreements_refused");
    refuse(ex, kKeyAgreementReplySize);
  }

  // Undoes the key transport in two steps: RSA opens a 32-byte wrapping key, and that key decrypts
  // the 64 bytes of material with AES-CBC. Any failure gives an empty result, which keyAgreement()
  // refuses.
  Bytes rsaMaterial(const Packet& rq) {
    Bytes rsaCert, ecCert;
    EVP_PKEY* serverKey = nullptr;
    EVP_PKEY* foreignKey = nullptr;
    size_t n = rq.u16(kKaLength);
    size_t m = rq.u16(kKaWrappedLength);
    // The lengths come from the packet and are bounded by their fields, so reads end at 266 and
    // 884 at most, inside the 901 bytes that keyAgreement() has checked.
    if (!settings_.pki(rsaCert, ecCert, serverKey, foreignKey) || n == 0 || n > kFieldMax || m == 0 ||
        m > kKaWrappedMax)
      return {};
    auto wrap = crypto::rsaDecrypt(serverKey, rq.data() + kKaData, n);
    if (!wrap || wrap->size() != kWrappingKeySize) return {};
    Bytes iv = take(rq, kKaIv, kIvSize);
    auto material = crypto::aesCbcDecrypt(wrap->data(), iv.data(), rq.data() + kKaWrapped, m);
    // The wrapping key is not needed again, so its copy is cleared.
    std::fill(wrap->begin(), wrap->end(), 0);
    return material.value_or(Bytes());
  }

  // The x-coordinate in its shortest big-endian form, zero-filled to 64 bytes.
  static Bytes ecdheMaterial(SecuritySession& s, const Packet& rq) {
    // The key exists only after a certificate request in ECDHE mode, and only the uncompressed
    // point form has the expected 97 bytes.
    if (!s.ecKey || rq.u16(kKaLength) != kEcPointSize) return {};
    auto secret = crypto::ecdhSecret(s.ecKey.get(), rq.data() + kKaData, kEcPointSize);
    if (!secret) return {};
    // Dropping leading zeros shifts the rest forward, which changes the key. A 48-byte secret 00
    // 12 34 ... puts 12 first and is followed by 17 zeros in the 64 bytes, where a secret without
    // a leading zero is followed by 16.
    auto first = std::find_if(secret->begin(), secret->end(), [](uint8_t b) { return b != 0; });
    Bytes material(kKeyMaterialSize, 0);
    std::copy(first, secret->end(), material.begin());
    std::fill(secret->begin(), secret->end(), 0);
    return material;
  }

  static std::vector<Account> parseAccounts(const Json::Value& list) {
    if (!list.isArray()) throw std::runtime_error("security: accounts must be a list");
    std::vector<Account> out;
    for (const auto& j : list) {
      // Indexing a const object with a missing key gives null, so absent names and passwords fail
      // the same test as those of a wrong type.
      if (!j.isObject() || !j["user"].isString() || !j["password"].isString())
        throw std::runtime_error("security: an account needs user and password");
      // Privileges are optional and default to 0.
      out.push_back({j["user"].asString(), j["password"].asString(), j.get("privileges", 0).asUInt()});
    }
    return out;
  }

  Server& server_;
  Settings settings_;
};

}  // namespace

void registerSecurityModule(Server& server) {
  auto module = std::make_shared<SecurityModule>(server);
  // The layer and the module do not know each other; they meet in the SecuritySession that both
  // fetch from the channel session.
  server.dispatcher.addLayer(std::make_shared<SecurityLayer>());
  // Turns a member function into a handler that also holds the module, so the module lives as long
  // as the dispatcher keeps one.
  auto bind = [module](void (SecurityModule::*fn)(Exchange&)) {
    return [module, fn](Exchange& ex) { ((*module).*fn)(ex); };
  };
  server.dispatcher.handle(kServiceCommands, kCertificateCommand, bind(&SecurityModule::certificate));
  server.dispatcher.handle(kServiceCommands, kKeyAgreementCommand, bind(&SecurityModule::keyAgreement));
  server.dispatcher.handle(kServiceCommands, kLoginCommand, bind(&SecurityModule::login));
  server.dispatcher.handle(kServiceCommands, kCredentialsCheckCommand, bind(&SecurityModule::credentialsCheck));
  server.faults.declare(kFaultCorruptTag, "the next encrypted reply leaves with a changed tag byte");
  server.faults.declare(kFaultRefuseLogin, "logins are refused with a non-zero status");
  server.faults.declare(kFaultBadSignature, "the ECDHE point is signed with a foreign key");
  server.faults.declare(kFaultNonRsaCertificate, "the certificate carries a P-384 key instead of RSA");
  server.control.add("security",
                     "accounts and PKI folder (\"set\": {\"accounts\": [{user, password, privileges}], "
                     "\"pki_dir\"}) and the channel sessions' security state",
                     [module](const Json::Value& rq) { return module->control(rq); });
  // The section uses the same loader as the control command, but its errors are not turned into
  // ControlError.
  server.sections.add(
      "security", [module](const Json::Value& v) { module->loadSection(v); },
      [module] { return module->saveSection(); });
}

}  // namespace vsksim
