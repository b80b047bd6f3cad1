/* A stand-in crypto library: exports the symbols its build selects. The
 * functions are never called, only looked up. */

#define FAKE_SYMBOL(name) \
    int name(void);       \
    int name(void)        \
    {                     \
        return 0;         \
    }

const char* fake_crypto_identity(void);
/* The loader tests do call this one: they look it up in the library that was taken and compare the
   text, so each build needs a FAKE_CRYPTO_NAME of its own. */
const char* fake_crypto_identity(void)
{
    return FAKE_CRYPTO_NAME;
}

#ifndef WITHOUT_AES_SET_DECRYPT_KEY
/* A WITHOUT_ macro removes a symbol that is there by default, and a WITH_ macro adds one that is
   not. A variant can thus lack a single name, or offer an older or newer name for the same job.
   Symbols outside the conditions are exported by each build. */
FAKE_SYMBOL(AES_set_decrypt_key)
#endif
FAKE_SYMBOL(AES_set_encrypt_key)
FAKE_SYMBOL(AES_cbc_encrypt)
FAKE_SYMBOL(RSA_new)
FAKE_SYMBOL(PEM_read_RSA_PUBKEY)
FAKE_SYMBOL(PEM_read_RSAPublicKey)
FAKE_SYMBOL(EVP_PKEY_new)
FAKE_SYMBOL(EVP_PKEY_assign)
#ifdef WITH_MD_CTX_CREATE
FAKE_SYMBOL(EVP_MD_CTX_create)
#endif
#ifdef WITH_MD_CTX_NEW
FAKE_SYMBOL(EVP_MD_CTX_new)
#endif
FAKE_SYMBOL(EVP_sha512)
FAKE_SYMBOL(EVP_DigestUpdate)
#ifdef WITH_DIGEST_VERIFY_INIT
FAKE_SYMBOL(EVP_DigestVerifyInit)
#endif
#ifdef WITH_DIGEST_VERIFY_FINAL
FAKE_SYMBOL(EVP_DigestVerifyFinal)
#endif
#ifdef WITH_DIGEST_INIT_EX
FAKE_SYMBOL(EVP_DigestInit_ex)
#endif
#ifdef WITH_VERIFY_FINAL
FAKE_SYMBOL(EVP_VerifyFinal)
#endif
#ifdef WITH_CIPHER_CTX_INIT
FAKE_SYMBOL(EVP_CIPHER_CTX_init)
#endif
#ifdef WITH_CIPHER_CTX_RESET
FAKE_SYMBOL(EVP_CIPHER_CTX_reset)
#endif
FAKE_SYMBOL(EVP_CIPHER_CTX_new)
FAKE_SYMBOL(EVP_CIPHER_CTX_free)
#ifndef WITHOUT_CIPHER_CTX_SET_PADDING
FAKE_SYMBOL(EVP_CIPHER_CTX_set_padding)
#endif
FAKE_SYMBOL(EVP_EncryptInit_ex)
FAKE_SYMBOL(EVP_DecryptInit_ex)
FAKE_SYMBOL(EVP_aes_256_cbc)
FAKE_SYMBOL(EVP_aes_128_cbc)
FAKE_SYMBOL(EVP_EncryptUpdate)
FAKE_SYMBOL(EVP_DecryptUpdate)
