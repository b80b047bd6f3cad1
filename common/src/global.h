#ifndef GLOBAL_H
#define GLOBAL_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdio>

// The crypto library's types stay opaque: Krt builds without its headers
// and binds the library at run time (global_crypto.cpp).
struct aes_key_st;
struct rsa_st;
struct engine_st;
struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct evp_md_st;
struct evp_md_ctx_st;
struct evp_pkey_st;
struct evp_pkey_ctx_st;

class CGlobal
{
public:
    // ------------------------------------------------------------------
    // Crypto library bindings (global_crypto.cpp)
    // ------------------------------------------------------------------
    typedef int (*OpenSSL_AES_set_key_fn)(const unsigned char*, int, aes_key_st*);
    typedef void (*OpenSSL_AES_cbc_encrypt_fn)(const unsigned char*, unsigned char*, size_t,
                                               const aes_key_st*, unsigned char*, int);
    typedef rsa_st* (*OpenSSL_RSA_new_fn)();
    typedef int (*OpenSSL_pem_password_cb)(char*, int, int, void*);
    typedef rsa_st* (*OpenSSL_PEM_read_RSA_fn)(FILE*, rsa_st**, OpenSSL_pem_password_cb, void*);
    typedef evp_pkey_st* (*OpenSSL_EVP_PKEY_new_fn)();
    typedef int (*OpenSSL_EVP_PKEY_assign_fn)(evp_pkey_st*, int, void*);
    typedef evp_md_ctx_st* (*OpenSSL_EVP_MD_CTX_create_fn)();
    typedef const evp_md_st* (*OpenSSL_EVP_md_fn)();
    typedef int (*OpenSSL_EVP_DigestUpdate_fn)(evp_md_ctx_st*, const void*, size_t);
    typedef int (*OpenSSL_EVP_DigestVerifyInit_fn)(evp_md_ctx_st*, evp_pkey_ctx_st**, const evp_md_st*,
                                                   engine_st*, evp_pkey_st*);
    typedef int (*OpenSSL_EVP_DigestVerifyFinal_fn)(evp_md_ctx_st*, const unsigned char*, size_t);
    typedef int (*OpenSSL_EVP_VerifyFinal_fn)(evp_md_ctx_st*, const unsigned char*, unsigned int, evp_pkey_st*);
    typedef int (*OpenSSL_EVP_DigestInit_fn)(evp_md_ctx_st*, const evp_md_st*, engine_st*);
    // Holds EVP_CIPHER_CTX_init, or EVP_CIPHER_CTX_reset where init is a macro.
    typedef int (*OpenSSL_EVP_CIPHER_CTX_init_fn)(evp_cipher_ctx_st*);
    typedef evp_cipher_ctx_st* (*OpenSSL_EVP_CIPHER_CTX_new_fn)();
    typedef void (*OpenSSL_EVP_CIPHER_CTX_free_fn)(evp_cipher_ctx_st*);
    typedef int (*OpenSSL_EVP_CIPHER_CTX_set_padding_fn)(evp_cipher_ctx_st*, int);
    typedef int (*OpenSSL_EVP_CipherInit_fn)(evp_cipher_ctx_st*, const evp_cipher_st*, engine_st*,
                                             const unsigned char*, const unsigned char*);
    typedef const evp_cipher_st* (*OpenSSL_EVP_cipher_fn)();
    typedef int (*OpenSSL_EVP_CipherUpdate_fn)(evp_cipher_ctx_st*, unsigned char*, int*, const unsigned char*, int);

    static void* g_openSSLHandle;
    static OpenSSL_AES_set_key_fn g_OpenSSL_fptr_AES_set_decrypt_key;
    static OpenSSL_AES_set_key_fn g_OpenSSL_fptr_AES_set_encrypt_key;
    static OpenSSL_AES_cbc_encrypt_fn g_OpenSSL_fptr_AES_cbc_encrypt;
    static OpenSSL_RSA_new_fn g_OpenSSL_fptr_RSA_new;
    static OpenSSL_PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSA_PUBKEY;
    static OpenSSL_PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSAPublicKey;
    static OpenSSL_EVP_PKEY_new_fn g_OpenSSL_fptr_EVP_PKEY_new;
    static OpenSSL_EVP_PKEY_assign_fn g_OpenSSL_fptr_EVP_PKEY_assign;
    static OpenSSL_EVP_MD_CTX_create_fn g_OpenSSL_fptr_EVP_MD_CTX_create;
    static OpenSSL_EVP_md_fn g_OpenSSL_fptr_EVP_sha512;
    static OpenSSL_EVP_DigestUpdate_fn g_OpenSSL_fptr_EVP_DigestUpdate;
    static OpenSSL_EVP_DigestVerifyInit_fn g_OpenSSL_fptr_EVP_DigestVerifyInit;
    static OpenSSL_EVP_DigestVerifyFinal_fn g_OpenSSL_fptr_EVP_DigestVerifyFinal;
    static OpenSSL_EVP_DigestInit_fn g_OpenSSL_fptr_EVP_DigestInit;
    static OpenSSL_EVP_VerifyFinal_fn g_OpenSSL_fptr_EVP_VerifyFinal;
    static OpenSSL_EVP_CIPHER_CTX_init_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_init;
    static OpenSSL_EVP_CIPHER_CTX_new_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_new;
    static OpenSSL_EVP_CIPHER_CTX_free_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_free;
    static OpenSSL_EVP_CIPHER_CTX_set_padding_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding;
    static OpenSSL_EVP_CipherInit_fn g_OpenSSL_fptr_EVP_EncryptInit_ex;
    static OpenSSL_EVP_CipherInit_fn g_OpenSSL_fptr_EVP_DecryptInit_ex;
    static OpenSSL_EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_256_cbc;
    static OpenSSL_EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_128_cbc;
    static OpenSSL_EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_EncryptUpdate;
    static OpenSSL_EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_DecryptUpdate;

    // Fills names with the candidate file names and returns false; true,
    // names untouched, when there is none.
    static bool getOpenSSLLibraries(QStringList& names);
    static bool getOpenSSLLibraries(QStringList& names, const QStringList& directories);
    // 0 when a library was loaded and bound, 1 otherwise.
    static int setupCryptoLibraryFunctions();
    static int setupCryptoLibraryFunctions(const QStringList& directories);

    // ------------------------------------------------------------------
    // Hex and AES-CBC helpers (global_crypto_aes.cpp)
    // ------------------------------------------------------------------
    static char hexToCharLookup(int nibble);
    static int charTohexLookup(char c);
    static char* hexEncode(char* data, long& len);
    static char* hexDecode(char* hex, long& len);

    static bool evp_aes_encrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_decrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_encrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_decrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static unsigned char* evp_aes_encrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len);
    static unsigned char* evp_aes_decrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len);

    static bool cbcEncrypt(char* data, char* keyHex, char*& out, long& len);
    static bool cbcDecrypt(char* cipher, char* keyHex, char*& out, long& len);
    static bool cbcEncrypt256(char* data, char* keyHex, char*& out, long& len);
    static bool cbcDecrypt256(char* cipher, char* keyHex, char*& out, long& len);

    static int encrypt(QString text, QString& out, QString key);
    static bool encryptAES256(QString text, QString key, QString& out, bool hexInput);
    static bool decryptAES256(QString text, QString key, QString& out, bool hexOutput);

    // Writes a file that holds a key or pass phrase: owner read and write only.
    static bool writeSecretFile(const QString& path, const QByteArray& content);

    // ------------------------------------------------------------------
    // Credential encoding (global_crypto_encoding.cpp)
    // ------------------------------------------------------------------
    static int randomByte();
    static char* base64Encode(const unsigned char* data, unsigned long size, const char* prefix);
    static char* base64Decode(const char* text, unsigned long len, unsigned long* outLen);
    static char* encodeCredentialData(const char* text);
    static char* decodeCredentialData(const char* encoded);
};

#endif
