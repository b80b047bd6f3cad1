// Stored credentials, their encoded form and credentials files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "base64.h"
#include "dlexsecurity.internal.h"
#include "heaputil.h"
#include "obscure.h"

namespace {

// A null result becomes the text "<null>", because building a std::string from a null pointer is
// undefined and the tests compare refusals as text. The decoded buffer is freed here; the encoded
// argument stays with the caller.
std::string decodeOwned(const char* encoded)
{
    char* text = DecodeCredentialData(encoded);
    std::string s = text ? text : "<null>";
    FreeCredentialDataBuffer(text);
    return s;
}

// "abc" becomes 11 raw bytes, and base64 writes 11 bytes as 16 characters. The last four raw
// bytes, from index 7, are key bytes and each must be nonzero.
TEST(CredentialEncoding, RoundTripAndSizes)
{
    char* encoded = EncodeCredentialData("abc");
    ASSERT_NE(nullptr, encoded);
    EXPECT_EQ(16u, std::strlen(encoded));
    size_t size = 0;
    auto* raw = static_cast<uint8_t*>(Base64Decode(encoded, std::strlen(encoded), &size));
    ASSERT_EQ(11u, size);
    for (size_t i = 7; i < 11; ++i)
        EXPECT_NE(0, raw[i]) << "key byte " << i - 7;
    ufree(raw);
    EXPECT_EQ("abc", decodeOwned(encoded));
    FreeCredentialDataBuffer(encoded);

    // Length one, a longer name, and a text with blanks, a tab and a two-byte UTF-8 character all
    // have to come back byte for byte.
    for (const char* text : {"x", "Administrator", "p@ss word with blanks\t and \xC3\xA9"}) {
        char* e = EncodeCredentialData(text);
        EXPECT_EQ(text, decodeOwned(e));
        FreeCredentialDataBuffer(e);
    }
    // Empty text has no encoded form and gives null just like a null input. An empty password is
    // therefore stored as a null pointer, which UserNameAndPasswordAreStoredEncoded relies on.
    EXPECT_EQ(nullptr, EncodeCredentialData(""));
    EXPECT_EQ(nullptr, EncodeCredentialData(nullptr));
    EXPECT_EQ(nullptr, DecodeCredentialData(nullptr));
    FreeCredentialDataBuffer(nullptr);
}

TEST(CredentialEncoding, AnyChangedTextOrChecksumByteAndShortFormsAreRefused)
{
    char* encoded = EncodeCredentialData("abc");
    size_t size = 0;
    auto* raw = static_cast<uint8_t*>(Base64Decode(encoded, std::strlen(encoded), &size));
    // Indexes 0 to 6 hold the text and its checksum; the key bytes from 7 on are left out of this
    // loop.
    for (size_t i = 0; i < 7; ++i) {
        raw[i] ^= 0x20;
        char* changed = Base64Encode(raw, size, nullptr);
        EXPECT_EQ("<null>", decodeOwned(changed)) << "byte " << i;
        ufree(changed);
        // The second XOR with the same value restores the byte, so each round tests one changed
        // byte and not a growing set.
        raw[i] ^= 0x20;
    }
    // The seven bytes without the key bytes behind them are too short to decode.
    char* shortForm = Base64Encode(raw, 7, nullptr);
    EXPECT_EQ("<null>", decodeOwned(shortForm));
    ufree(shortForm);
    EXPECT_EQ("<null>", decodeOwned("not*base64"));
    ufree(raw);
    FreeCredentialDataBuffer(encoded);
}

// The stored credentials, generation and disabled switch are process-wide, so each test starts
// from empty credentials and generation 5, where channel security exists. Files go into a
// temporary directory of the test's own, which TearDown removes.
class Credentials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeCredentialData(&DLEXSEC::s_Credentials);
        DLEXSEC::s_Generation = 5;
        DLEXSEC::s_SecurityDisabled = false;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/krt-cred-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        dir_ = dir;
    }
    void TearDown() override
    {
        FreeCredentialData(&DLEXSEC::s_Credentials);
        DLEXSEC::s_Generation = 0;
        int rc = std::system(("rm -rf " + dir_).c_str());
        (void)rc;
    }

    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode keeps the carriage returns that the parsing
        // cases need.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The record only borrows the caller's strings; the casts are there because the fields are not
    // const. Such a record must not go to a function that frees its texts.
    static DLEX_CREDENTIALS password(CredentialType type, const char* user, const char* pw)
    {
        DLEX_CREDENTIALS c = {};
        c.Type = type;
        c.pszUserName = const_cast<char*>(user);
        c.pszPassword = const_cast<char*>(pw);
        return c;
    }
    static const DLEX_CREDENTIALS& stored() { return DLEXSEC::s_Credentials; }

    std::string dir_;
};

TEST_F(Credentials, UseCredentialsStoresWhatEachTypeAllows)
{
    // Values outside 0-7 must be representable, or their refusal is undefined.
    static_assert(std::is_same<std::underlying_type<CredentialType>::type, int32_t>::value,
                  "a credential type holds any 32-bit value");
    // A row gives the type passed in, the result and the type found in the store afterwards. Type
    // 0 is stored as 1, while every refused type leaves 0, so a refusal also drops the login that
    // was there before.
    struct Case
    {
        int type;
        int result;
        int storedType;
    } cases[] = {{0, 0, 1},
                 {1, 0, 1},
                 {2, 0, 2},
                 {3, EOPNOTSUPP, 0},
                 {7, EOPNOTSUPP, 0},
                 {9, EINVAL, 0},
                 {-1, EINVAL, 0},
                 {INT32_MAX, EINVAL, 0},
                 {INT32_MIN, EINVAL, 0}};
    for (const Case& c : cases) {
        // A full login and a nonzero privilege value are put in place first. Without them the
        // checks for a null user name and zero privileges would pass even if nothing were cleared.
        DLEX_CREDENTIALS first = password(CredentialTypeUserNamePasswordPlain, "u", "p");
        ASSERT_EQ(0, DlexUseCredentials(&first));
        DLEXSEC::s_Privileges = 0x55;
        DLEX_CREDENTIALS record = {};
        record.Type = static_cast<CredentialType>(c.type);
        EXPECT_EQ(c.result, DlexUseCredentials(&record)) << c.type;
        EXPECT_EQ(c.storedType, stored().Type) << c.type;
        EXPECT_EQ(nullptr, stored().pszUserName);
        EXPECT_EQ(0u, DLEXSEC::s_Privileges);
        // Only the refused rows leave stored type 0, and at generation 5 that counts as having no
        // credentials.
        EXPECT_EQ(c.storedType != 0, DlexHasCredentials()) << c.type;
    }
    EXPECT_EQ(EINVAL, DlexUseCredentials(nullptr));
}

TEST_F(Credentials, UserNameAndPasswordAreStoredEncoded)
{
    DLEX_CREDENTIALS plain = password(CredentialTypeUserNamePasswordPlain, "admin", "pw-1");
    ASSERT_EQ(0, DlexUseCredentials(&plain));
    // The plain form goes in, but the store holds the encoded type and encoded texts, so readers
    // of the store have to decode them.
    EXPECT_EQ(CredentialTypeUserNamePassword, stored().Type);
    EXPECT_STRNE("admin", stored().pszUserName);
    EXPECT_EQ("admin", decodeOwned(stored().pszUserName));
    EXPECT_EQ("pw-1", decodeOwned(stored().pszPassword));

    char* user = EncodeCredentialData("svc");
    char* pw = EncodeCredentialData("pw-2");
    DLEX_CREDENTIALS encoded = password(CredentialTypeUserNamePassword, user, pw);
    ASSERT_EQ(0, DlexUseCredentials(&encoded));
    // Texts that are already encoded are stored unchanged but in a buffer of their own: same
    // characters, different pointer. The caller can therefore free its texts right after the call.
    EXPECT_STREQ(user, stored().pszUserName);
    EXPECT_NE(user, stored().pszUserName);
    FreeCredentialDataBuffer(user);
    FreeCredentialDataBuffer(pw);

    // An empty password is accepted with the plain type and ends up as null, since empty text has
    // no encoded form.
    DLEX_CREDENTIALS empty = password(CredentialTypeUserNamePasswordPlain, "admin", "");
    ASSERT_EQ(0, DlexUseCredentials(&empty));
    EXPECT_EQ(nullptr, stored().pszPassword);
    // A missing user name or, for the encoded type, a missing password is refused. The last check
    // shows that the login stored before is gone as well.
    DLEX_CREDENTIALS noUser = password(CredentialTypeUserNamePasswordPlain, nullptr, "x");
    EXPECT_EQ(EINVAL, DlexUseCredentials(&noUser));
    DLEX_CREDENTIALS noPassword = password(CredentialTypeUserNamePassword, "x", nullptr);
    EXPECT_EQ(EINVAL, DlexUseCredentials(&noPassword));
    EXPECT_EQ(CredentialTypeDefault, stored().Type);
}

// The record is filled one field at a time. Each incomplete stage gives EINVAL, and only the
// complete one gets past the checks to EOPNOTSUPP, so the order of the assignments matters.
TEST_F(Credentials, CertificateRecordsAreCheckedThenRefused)
{
    uint8_t cert[4] = {1, 2, 3, 4};
    uint8_t key[4] = {5, 6, 7, 8};
    DLEX_CREDENTIALS c = {};
    c.Type = CredentialTypeCertificate;
    EXPECT_EQ(EINVAL, DlexUseCredentials(&c));
    c.CertificateSize = 4;
    EXPECT_EQ(EINVAL, DlexUseCredentials(&c));
    c.pCertificate = cert;
    EXPECT_EQ(EINVAL, DlexUseCredentials(&c));
    c.PrivateKeySize = 4;
    EXPECT_EQ(EINVAL, DlexUseCredentials(&c));
    c.pPrivateKey = key;
    EXPECT_EQ(EOPNOTSUPP, DlexUseCredentials(&c));
    EXPECT_EQ(CredentialTypeDefault, stored().Type);
}

TEST_F(Credentials, HasCredentialsByGenerationAndDisabling)
{
    EXPECT_FALSE(DlexHasCredentials());
    DLEX_CREDENTIALS none = {};
    none.Type = CredentialTypeNone;
    ASSERT_EQ(0, DlexUseCredentials(&none));
    EXPECT_TRUE(DlexHasCredentials());
    // Generation 0 means the status has not been read yet, and stored credentials still count. At
    // generation 4, which has no channel security, the same credentials no longer do.
    DLEXSEC::s_Generation = 0;
    EXPECT_TRUE(DlexHasCredentials());
    DLEXSEC::s_Generation = 4;
    EXPECT_FALSE(DlexHasCredentials());
    // With security disabled the answer is true even at generation 4, but verifying is refused
    // because there is nothing to verify against.
    DLEXSEC::s_SecurityDisabled = true;
    EXPECT_TRUE(DlexHasCredentials());
    EXPECT_EQ(EOPNOTSUPP, DlexVerifyCredentials());
    // TearDown does not touch this switch, so it is put back here.
    DLEXSEC::s_SecurityDisabled = false;
}

TEST_F(Credentials, CredentialsFileParsing)
{
    // Type 4 is the plain form and 5 the encoded one; 4 applies when no format is named. Keys and
    // format names ignore case, blanks around both sides are dropped, and an unknown format such
    // as rot13 keeps the earlier one. A value starts after the first '=' and ends at a carriage
    // return, so "password=p=q" gives "p=q". A repeated key takes its last value.
    struct Case
    {
        const char* text;
        int result;
        int type;
        const char* user;
        const char* password;
    } cases[] = {
        {"user=a\npassword=b\n", 0, 4, "a", "b"},
        {"  CREDFMT = Encoded \nuser = u1 \npassword=p1", 0, 5, "u1", "p1"},
        {"credfmt=PLAIN\nuser=u\npassword=p\n", 0, 4, "u", "p"},
        {"# user=x\n   ; password=y\nuser=u\npassword=p\n", 0, 4, "u", "p"},
        {"password\nuser=u\npassword=p\n", 0, 4, "u", "p"},
        {"credfmt=encoded\ncredfmt=rot13\nuser=u\npassword=p\n", 0, 5, "u", "p"},
        {"user=u\r ignored\r\npassword=p=q\r\n", 0, 4, "u", "p=q"},
        {"user=first\nUSER=second\npassword=p\nmode=x\n", 0, 4, "second", "p"},
        {"user=\npassword=\n", 0, 4, "", ""},
        {"user=only\n", EPROTO, 0, nullptr, nullptr},
        {"# nothing\n\n", EPROTO, 0, nullptr, nullptr},
        {"", EPROTO, 0, nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The counter gives each row its own file, so no row reads what another one left.
        std::string path = write("c" + std::to_string(n++), c.text);
        DLEX_CREDENTIALS record = {};
        EXPECT_EQ(c.result, DlexLoadCredentialsFromFile(&record, path.c_str()));
        EXPECT_EQ(c.type, record.Type);
        // A null user marks the rows that fail. Empty values are not failures: "user=" loads as an
        // empty string, not as null.
        if (c.user) {
            EXPECT_STREQ(c.user, record.pszUserName);
            EXPECT_STREQ(c.password, record.pszPassword);
        } else {
            EXPECT_EQ(nullptr, record.pszUserName);
            EXPECT_EQ(nullptr, record.pszPassword);
        }
        // This also runs after a failed load, so it has to accept a record without texts.
        DlexFreeLoadedCredentials(&record);
    }
}

TEST_F(Credentials, LoadRefusals)
{
    // The type starts as something other than 0, so the check after the missing file can tell an
    // untouched record from a cleared one.
    DLEX_CREDENTIALS record = password(CredentialTypeNone, nullptr, nullptr);
    EXPECT_EQ(EIO, DlexLoadCredentialsFromFile(&record, (dir_ + "/missing").c_str()));
    EXPECT_EQ(CredentialTypeNone, record.Type);
    EXPECT_EQ(EINVAL, DlexLoadCredentialsFromFile(&record, ""));
    EXPECT_EQ(EINVAL, DlexLoadCredentialsFromFile(&record, nullptr));
    // EINVAL and not EIO: the record pointer is checked before the file matters.
    EXPECT_EQ(EINVAL, DlexLoadCredentialsFromFile(nullptr, "x"));
    DlexFreeLoadedCredentials(nullptr);
}

TEST_F(Credentials, SavedFilesAreOwnerOnlyAndLoadBackIntoTheSameLogin)
{
    std::string path = write("saved", "old, world-readable");
    // The file exists with mode 0644 beforehand because a mode given to open applies only to files
    // it creates. Saving has to tighten an existing file too.
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    DLEX_CREDENTIALS plain = password(CredentialTypeUserNamePasswordPlain, "admin", "s3cret");
    ASSERT_EQ(0, DlexSaveCredentialsToFile(&plain, path.c_str()));
    struct stat st = {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::string text = read(path);
    // Position 0 means that the file begins with this text, so nothing of the old content stands
    // in front of it.
    EXPECT_EQ(0u, text.find("# Management processor credentials\ncredfmt=encoded\nuser="));
    EXPECT_EQ(std::string::npos, text.find("s3cret"));

    DLEX_CREDENTIALS loaded = {};
    ASSERT_EQ(0, DlexLoadCredentialsFromFile(&loaded, path.c_str()));
    EXPECT_EQ(CredentialTypeUserNamePassword, loaded.Type);
    // The loaded record goes straight back into use, and decoding the store must yield the
    // original name and password.
    ASSERT_EQ(0, DlexUseCredentials(&loaded));
    EXPECT_EQ("admin", decodeOwned(stored().pszUserName));
    EXPECT_EQ("s3cret", decodeOwned(stored().pszPassword));

    // Type 5 texts are written as they stand.
    std::string again = dir_ + "/again";
    ASSERT_EQ(0, DlexSaveCredentialsToFile(&loaded, again.c_str()));
    // Byte-for-byte equality shows that texts already encoded are not encoded a second time.
    EXPECT_EQ(text, read(again));
    DlexFreeLoadedCredentials(&loaded);
    EXPECT_EQ(CredentialTypeDefault, loaded.Type);
}

TEST_F(Credentials, SaveRefusals)
{
    std::string target = write("target", "keep");
    std::string link = dir_ + "/link";
    // Saving through a symbolic link must fail with EIO and leave the file behind it as it was.
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    DLEX_CREDENTIALS plain = password(CredentialTypeUserNamePasswordPlain, "admin", "pw");
    EXPECT_EQ(EIO, DlexSaveCredentialsToFile(&plain, link.c_str()));
    EXPECT_EQ("keep", read(target));
    EXPECT_EQ(EIO, DlexSaveCredentialsToFile(&plain, (dir_ + "/no/such/dir").c_str()));
    DLEX_CREDENTIALS none = {};
    none.Type = CredentialTypeNone;
    // This type has no user name or password to write, which is EPROTO and not a file error.
    EXPECT_EQ(EPROTO, DlexSaveCredentialsToFile(&none, (dir_ + "/x").c_str()));
    EXPECT_EQ(EINVAL, DlexSaveCredentialsToFile(&plain, ""));
    EXPECT_EQ(EINVAL, DlexSaveCredentialsToFile(nullptr, "x"));
}

} // namespace
