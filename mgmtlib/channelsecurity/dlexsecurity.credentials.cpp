// The process's stored credentials, their check by one encrypted exchange,
// and credentials files.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dlexsecurity.internal.h"
#include "fileio.h"
#include "heaputil.h"
#include "obscure.h"
#include "ustl.h"

namespace DLEXSEC {

// Keeps the process's login record and moves such records between callers, the global
// s_Credentials and text files. DlexUseCredentials replaces the global with a copy whose texts are
// in encoded form, and the login code reads that copy when a channel authenticates.
// DlexVerifyCredentials opens a channel and runs one exchange over it; DlexGetUserPrivileges
// relies on that login to fill s_Privileges. The load and save functions work on the caller's
// record and leave the global alone. Records are emptied by FreeCredentialData, which goes by
// Type, so Type must match what the pointers hold.
DLEX_CREDENTIALS s_Credentials = {};

namespace {

// Generations 1 to 4 make DlexHasCredentials answer false whatever is stored; 0 lies outside that
// range, so there the stored type decides.
const int32_t LastPlainGeneration = 4;
// Upper bound of the range check in DlexUseCredentials. A type added to the enum with a higher
// value is refused with EINVAL until this constant follows it.
const int32_t HighestType = CredentialTypeSmartCard;
const CHANNELPURPOSE VerifyPurpose = 1;
const uint16_t CheckSequence = 0xFF02;
const uint16_t CheckCommand = 0x124;
const uint32_t CheckRequestSize = 8;
const uint32_t CheckReplySize = 24;
const int32_t CheckTimeoutMs = 30000;
const mode_t CredentialsFileMode = 0600;

const char FileHeading[] = "# Management processor credentials\n";
const char FormatLine[] = "credfmt=encoded\n";
const char UserKey[] = "user";
const char PasswordKey[] = "password";
const char FormatKey[] = "credfmt";
const char FormatPlain[] = "plain";
const char FormatEncoded[] = "encoded";

int Invalid(const char* line)
{
    DEBUG_LOG(LEVEL_ERROR, "%s\n", line);
    return EINVAL;
}

// Takes the pointer by reference and nulls it, so a record whose next ustrdup fails holds null and
// not a freed text.
void FreeText(char*& text)
{
    FreeCredentialDataBuffer(text);
    text = nullptr;
}

// Has no success result: the first missing field gives EINVAL, and a complete record still gives
// EOPNOTSUPP. The union members are read as certificate fields here, which is right only for type
// 6.
int CheckCertificateRecord(const DLEX_CREDENTIALS* c)
{
    if (c->CertificateSize == 0)
        return Invalid("DlexUseCredentials: Invalid parameter: CertificateSize == 0");
    if (c->pCertificate == nullptr)
        return Invalid("DlexUseCredentials: Invalid parameter: pCertificate == 0");
    if (c->PrivateKeySize == 0)
        return Invalid("DlexUseCredentials: Invalid parameter: PrivateKeyeSize == 0");
    if (c->pPrivateKey == nullptr)
        return Invalid("DlexUseCredentials: Invalid parameter: pPrivateKey == 0");
    DEBUG_LOG(LEVEL_ERROR, "DlexUseCredentials: Certificate credentials aren't supported\n");
    return EOPNOTSUPP;
}

// Both pointers are checked before s_Credentials is written, so a refused record leaves it as
// DlexUseCredentials emptied it, with type Default.
int StorePassword(const DLEX_CREDENTIALS* c)
{
    if (c->pszUserName == nullptr)
        return Invalid("DlexUseCredentials: Invalid parameter: pszUserName == NULL");
    if (c->pszPassword == nullptr)
        return Invalid("DlexUseCredentials: Invalid parameter: pszPassword == NULL");
    DEBUG_LOG(LEVEL_DETAIL, "DlexUseCredentials: CredentialType = User name and password\n");
    // Type 4 texts are encoded and type 5 texts copied as they are, so the login has a single form
    // to decode. A type 5 text is not test-decoded here; one that cannot be decoded shows up only
    // at login, as EACCES.
    bool plain = c->Type == CredentialTypeUserNamePasswordPlain;
    s_Credentials.Type = CredentialTypeUserNamePassword;
    s_Credentials.pszUserName = plain ? EncodeCredentialData(c->pszUserName) : ustrdup(c->pszUserName);
    s_Credentials.pszPassword = plain ? EncodeCredentialData(c->pszPassword) : ustrdup(c->pszPassword);
    return 0;
}

// Results 8 and 13 of the check both mean the session was not accepted.
int RunCheck(HCHANNEL channel)
{
    uint8_t request[CheckRequestSize] = {};
    uint8_t reply[CheckReplySize] = {};
    FillHeader(request, CheckRequestSize, CheckSequence, CheckCommand, 0);
    int rc = DlexPacketExchangeSpecifyTimeout(channel, request, reply, CheckReplySize, CheckTimeoutMs);
    // Both codes become EACCES, the one result DlexVerifyCredentials reports as invalid
    // credentials. Other failures pass through unchanged and are reported there as a communication
    // problem.
    if (rc == ENOEXEC || rc == EACCES) {
        DEBUG_LOG(LEVEL_ERROR, "VerifySecurity: Security is required\n");
        return EACCES;
    }
    if (rc != 0)
        DEBUG_LOG(LEVEL_ERROR, "VerifySecurity: Transaction failed (%d)\n", rc);
    return rc;
}

// Applies one line of a credentials file to the record. Blank lines, comment lines and lines that
// Split refuses change nothing; an unknown key is logged and skipped, so it does not fail the
// load.
void ApplyLine(DLEX_CREDENTIALS* c, char* line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line == '\0' || *line == '#' || *line == ';')
        return;
    char* key = nullptr;
    char* value = nullptr;
    if (!zksrv::TextFileReader::Split(line, &key, &value, '='))
        return;
    // The format line only sets Type and converts no text, so it may stand before or after the
    // texts. An unknown format keeps the type set so far. Types 4 and 5 own their texts in the
    // same way, so FreeCredentialData fits the record at any point of the load.
    if (strcasecmp(key, FormatKey) == 0) {
        if (strcasecmp(value, FormatPlain) == 0)
            c->Type = CredentialTypeUserNamePasswordPlain;
        else if (strcasecmp(value, FormatEncoded) == 0)
            c->Type = CredentialTypeUserNamePassword;
        else
            DEBUG_LOG(LEVEL_ERROR, "DlexLoadCredentialsFromFile: Invalid credential format\n");
    } else if (strcasecmp(key, UserKey) == 0) {
        // When a key is repeated the last line wins; the earlier text is freed first so that it
        // does not leak.
        FreeText(c->pszUserName);
        c->pszUserName = ustrdup(value);
    } else if (strcasecmp(key, PasswordKey) == 0) {
        FreeText(c->pszPassword);
        c->pszPassword = ustrdup(value);
    } else {
        DEBUG_LOG(LEVEL_ERROR, "DlexLoadCredentialsFromFile: Invalid directive\n");
    }
}

// A type 5 text as stored, a type 4 text encoded; empty when it cannot be encoded.
void AppendValue(ustl::better_string<char>& text, const char* key, const char* value, bool encode)
{
    // Stays null when nothing is encoded, so the release at the end gets only a buffer made here
    // and not the caller's value.
    char* encoded = encode ? EncodeCredentialData(value) : nullptr;
    const char* shown = encode ? encoded : value;
    text += key;
    text += "=";
    if (shown != nullptr)
        text += shown;
    text += "\n";
    FreeCredentialDataBuffer(encoded);
}

// Created owner-only, also when the file exists; a symbolic link is refused.
int WriteCredentialsFile(const char* path, const char* text, size_t size)
{
    // The mode given to open counts only for a new file and is reduced by the umask, so fchmod is
    // what sets 0600 on a file that already existed.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, CredentialsFileMode);
    if (fd < 0 || fchmod(fd, CredentialsFileMode) != 0) {
        if (fd >= 0)
            close(fd);
        DEBUG_LOG(LEVEL_ERROR, "DlexSaveCredentialsToFile: Can't create %s\n", path);
        return EIO;
    }
    ssize_t written = write(fd, text, size);
    // Closed before the results are judged, so the descriptor is released on success and failure
    // alike. The result of close counts too, because some file systems report a failed write only
    // then.
    int closed = close(fd);
    if (written != static_cast<ssize_t>(size) || closed != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSaveCredentialsToFile: Can't write %s\n", path);
        return EIO;
    }
    DEBUG_LOG(LEVEL_INFO, "DlexSaveCredentialsToFile: Saved to %s\n", path);
    return 0;
}

} // namespace
} // namespace DLEXSEC

using namespace DLEXSEC;

extern "C" {

// Disabled security counts as having credentials, and that test comes first, ahead of the
// generation. Otherwise only type Default, a record not set or emptied since, means there are
// none.
bool DlexHasCredentials(void)
{
    if (s_SecurityDisabled)
        return true;
    if (s_Generation >= 1 && s_Generation <= LastPlainGeneration)
        return false;
    return s_Credentials.Type != CredentialTypeDefault;
}

// A null argument returns before anything changes. Later refusals come after the old record is
// gone: type 9, for instance, gives EINVAL and leaves type Default, not the previous login.
int DlexUseCredentials(const DLEX_CREDENTIALS* pCredentials)
{
    if (pCredentials == nullptr)
        return Invalid("DlexUseCredentials: Invalid parameter: pCredentials == NULL");
    FreeCredentialData(&s_Credentials);
    // The bits belong to the login just dropped; 0 makes DlexGetUserPrivileges run a new check.
    s_Privileges = 0;
    int32_t type = pCredentials->Type;
    if (type < 0 || type > HighestType) {
        DEBUG_LOG(LEVEL_ERROR, "DlexUseCredentials: Invalid credential type (%d)\n", type);
        return EINVAL;
    }
    switch (type) {
    case CredentialTypeDefault:
        DEBUG_LOG(LEVEL_DETAIL, "DlexUseCredentials: CredentialType = Default\n");
        // Stored as None, not Default, so that DlexHasCredentials answers true once a caller has
        // chosen to go without a login.
        s_Credentials.Type = CredentialTypeNone;
        return 0;
    case CredentialTypeNone:
        DEBUG_LOG(LEVEL_DETAIL, "DlexUseCredentials: CredentialType = None\n");
        s_Credentials.Type = CredentialTypeNone;
        return 0;
    case CredentialTypeSystemService:
        DEBUG_LOG(LEVEL_DETAIL, "DlexUseCredentials: CredentialType = System service\n");
        s_Credentials.Type = CredentialTypeSystemService;
        return 0;
    case CredentialTypeStored:
        DEBUG_LOG(LEVEL_ERROR, "DlexUseCredentials: Stored credentials aren't supported on this OS\n");
        return EOPNOTSUPP;
    case CredentialTypeUserNamePasswordPlain:
    case CredentialTypeUserNamePassword:
        return StorePassword(pCredentials);
    case CredentialTypeCertificate:
        return CheckCertificateRecord(pCredentials);
    // After the range check and the cases above, only type 7 gets here.
    default:
        DEBUG_LOG(LEVEL_ERROR, "DlexUseCredentials: Smart Card credentials aren't supported\n");
        return EOPNOTSUPP;
    }
}

// Returns 0 without any exchange when security is not supported. Otherwise EACCES may come from
// opening the channel as well as from RunCheck, and both are logged as invalid credentials.
int DlexVerifyCredentials(void)
{
    if (s_SecurityDisabled)
        return EOPNOTSUPP;
    if (DlexIsSecuritySupported() == 0)
        return 0;
    DEBUG_LOG(LEVEL_INFO, "DlexVerifyCredentials: Checking credentials\n");
    HCHANNEL channel = nullptr;
    int rc = DlexCreateSpecial(&channel, VerifyPurpose);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "VerifySecurity: DlexCreate failed (%d)\n", rc);
    } else {
        rc = RunCheck(channel);
        // The channel exists only for this check, so it is closed whatever RunCheck returned.
        DlexClose(channel);
    }
    if (rc == 0)
        DEBUG_LOG(LEVEL_INFO, "DlexVerifyCredentials: Credentials are valid\n");
    else if (rc == EACCES)
        DEBUG_LOG(LEVEL_ERROR, "DlexVerifyCredentials: Credentials ARE NOT valid\n");
    else
        DEBUG_LOG(LEVEL_ERROR, "DlexVerifyCredentials: Can't communicate with BMC\n");
    return rc;
}

int DlexGetUserPrivileges(uint32_t* pPrivileges)
{
    if (pPrivileges == nullptr)
        return Invalid("DlexGetUserPrivileges: Invalid parameter: pPrivileges == NULL");
    // 0 stands for "not known yet", and the login made during the check stores the bits. They can
    // still be 0 after a successful check, as when security is not supported; the next call then
    // checks again.
    if (s_Privileges == 0) {
        int rc = DlexVerifyCredentials();
        if (rc != 0)
            return rc;
    }
    *pPrivileges = s_Privileges;
    DEBUG_LOG(LEVEL_INFO, "DlexGetUserPrivileges: Privilege bits = %08X\n", s_Privileges);
    return 0;
}

// The record must be initialized, all zero at least, because its old contents are freed by its
// Type. A file that cannot be loaded returns EIO before the record is touched.
int DlexLoadCredentialsFromFile(DLEX_CREDENTIALS* pCredentials, const char* pszFileName)
{
    if (pCredentials == nullptr)
        return Invalid("DlexLoadCredentialsFromFile: Invalid parameter: pCredentials == NULL");
    if (pszFileName == nullptr || *pszFileName == '\0')
        return Invalid("DlexLoadCredentialsFromFile: Invalid parameter: pszFileName == NULL");
    zksrv::TextFileReader reader;
    if (!reader.Load(pszFileName)) {
        DEBUG_LOG(LEVEL_ERROR, "DlexLoadCredentialsFromFile: Can't open %s\n", pszFileName);
        return EIO;
    }
    FreeCredentialData(pCredentials);
    // Preset for files without a credfmt line: their texts are taken as plain.
    pCredentials->Type = CredentialTypeUserNamePasswordPlain;
    // Lines may hold plain passwords: each is wiped once its value is copied.
    for (char* line = reader.ReadLine(); line != nullptr; line = reader.ReadLine()) {
        // Measured before ApplyLine because Split gets a writable line and may cut it; a later
        // strlen could stop before the password.
        size_t length = strlen(line);
        ApplyLine(pCredentials, line);
        Wipe(line, length, 0);
    }
    reader.Close();
    // Both texts are needed. With only one, the record is emptied again, so the caller never gets
    // half a login along with EPROTO.
    if (pCredentials->pszUserName != nullptr && pCredentials->pszPassword != nullptr)
        return 0;
    FreeCredentialData(pCredentials);
    return EPROTO;
}

int DlexSaveCredentialsToFile(const DLEX_CREDENTIALS* pCredentials, const char* pszFileName)
{
    if (pCredentials == nullptr)
        return Invalid("DlexSaveCredentialsToFile: Invalid parameter: pCredentials == NULL");
    if (pszFileName == nullptr || *pszFileName == '\0')
        return Invalid("DlexSaveCredentialsToFile: Invalid parameter: pszFileName == NULL");
    if (pCredentials->Type != CredentialTypeUserNamePasswordPlain
        && pCredentials->Type != CredentialTypeUserNamePassword) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSaveCredentialsToFile: Invalid credential type\n");
        return EPROTO;
    }
    // The file is written in encoded form for either type: type 4 texts are encoded on the way
    // out, so loading the file gives a type 5 record.
    bool encode = pCredentials->Type == CredentialTypeUserNamePasswordPlain;
    ustl::better_string<char> text;
    text += FileHeading;
    text += FormatLine;
    AppendValue(text, UserKey, pCredentials->pszUserName, encode);
    AppendValue(text, PasswordKey, pCredentials->pszPassword, encode);
    int rc = WriteCredentialsFile(pszFileName, text.c_str(), text.length());
    Wipe(&text[0], text.length(), 0);
    return rc;
}

void DlexFreeLoadedCredentials(DLEX_CREDENTIALS* pCredentials)
{
    if (pCredentials == nullptr) {
        DEBUG_LOG(LEVEL_ERROR, "DlexFreeLoadedCredentials: Invalid parameter: pCredentials == NULL\n");
        return;
    }
    FreeCredentialData(pCredentials);
}

// Type selects which union members are read, so it must not change between filling and freeing,
// except between 4 and 5. Types other than 4, 5 and 6 are taken to own nothing. The final zeroing
// makes the type Default, so a second call finds nothing to free.
void FreeCredentialData(DLEX_CREDENTIALS* pCredentials)
{
    if (pCredentials == nullptr)
        return;
    if (pCredentials->Type == CredentialTypeUserNamePasswordPlain
        || pCredentials->Type == CredentialTypeUserNamePassword) {
        FreeCredentialDataBuffer(pCredentials->pszUserName);
        FreeCredentialDataBuffer(pCredentials->pszPassword);
    } else if (pCredentials->Type == CredentialTypeCertificate) {
        if (pCredentials->pCertificate != nullptr)
            Wipe(pCredentials->pCertificate, static_cast<size_t>(pCredentials->CertificateSize), 0);
        if (pCredentials->pPrivateKey != nullptr)
            Wipe(pCredentials->pPrivateKey, static_cast<size_t>(pCredentials->PrivateKeySize), 0);
        ufree(pCredentials->pCertificate);
        ufree(pCredentials->pPrivateKey);
    }
    memset(pCredentials, 0, sizeof(*pCredentials));
}

} // extern "C"
