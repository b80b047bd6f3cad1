// Channel security: the hooks the channel layer calls (declared by the channel
// layer, dlexapi.security.internal.h), the queries for the library's users,
// and the process's one set of login credentials.
#pragma once

#include <stdint.h>

#include "dlexapi.h"
#include "dlexapi.security.internal.h"

#ifdef __cplusplus
extern "C" {
#endif

// Any 32-bit value can arrive from a caller or a loaded record and must be
// refused, not assumed away: the type is fixed to the full int32 range.
typedef enum CredentialType
#ifdef __cplusplus
    : int32_t
#endif
{ CredentialTypeDefault = 0,
  CredentialTypeNone = 1,
  CredentialTypeSystemService = 2,
  CredentialTypeStored = 3,
  CredentialTypeUserNamePasswordPlain = 4,
  CredentialTypeUserNamePassword = 5, // both texts encoded
  CredentialTypeCertificate = 6,
  CredentialTypeSmartCard = 7 } CredentialType;

// One credential: user name and password (types 4 and 5), or a certificate
// with its private key (type 6). The all-zero record is type Default.
typedef struct DLEX_CREDENTIALS
{
    CredentialType Type;
    union
    {
        char* pszUserName;
        uint8_t* pCertificate;
    };
    union
    {
        char* pszPassword;
        int32_t CertificateSize;
    };
    uint8_t* pPrivateKey;
    int32_t PrivateKeySize;
} DLEX_CREDENTIALS;

int DlexIsSecurityRequired(void);
// 0 generation not yet read, 1 none or disabled, 2 optional, 3 required.
int DlexGetSecuritySupport(void);
void DlexDisableSecurity(void);

bool DlexHasCredentials(void);
// Stores a copy (types 4 and 5 as encoded texts); takes effect when a channel
// is next prepared. 0, 22 or 95.
int DlexUseCredentials(const DLEX_CREDENTIALS* pCredentials);
// One credentials check on a fresh channel that negotiates and logs in.
int DlexVerifyCredentials(void);
int DlexGetUserPrivileges(uint32_t* pPrivileges);
// The record filled here belongs to the caller: DlexFreeLoadedCredentials.
int DlexLoadCredentialsFromFile(DLEX_CREDENTIALS* pCredentials, const char* pszFileName);
int DlexSaveCredentialsToFile(const DLEX_CREDENTIALS* pCredentials, const char* pszFileName);
void DlexFreeLoadedCredentials(DLEX_CREDENTIALS* pCredentials);
// Wipes and frees what the record holds and zeroes it.
void FreeCredentialData(DLEX_CREDENTIALS* pCredentials);

#ifdef __cplusplus
}

static_assert(sizeof(CredentialType) == 4, "the credential type is a 32-bit integer");
#endif
