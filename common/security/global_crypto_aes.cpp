/*
 * Encrypts and decrypts with AES in CBC mode through the libcrypto pointers of CGlobal, which have
 * to be bound first. The QString methods turn text or hex into bytes, pass them to the cbc methods
 * and turn the result back into hex or text. The cbc methods do the padding and run each message
 * through a cipher context of its own, with a key decoded from hex digits. The 128-bit form puts a
 * block in front of the data and pads to 16 bytes; the 256-bit form has no such block and pads to
 * 32, so the two are not interchangeable.
 */
#include "global.h"
#include "logmacro.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

const int AES_BLOCK = 16;
const long AES128_KEY_BYTES = 16;
const long AES256_KEY_BYTES = 32;
// The AES-256 forms pad to a multiple of 32 bytes, not of the block.
const long AES256_PAD_UNIT = 32;

// Writes through a volatile pointer, as the compiler could otherwise drop writes to memory that is
// about to be freed.
void wipe(void* data, size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0)
        *p++ = 0;
}

// Key bytes from the first 2 * size digits; a shorter key text is refused
// so that nothing beyond it is read.
bool decodeKey(const char* keyHex, long size, unsigned char* key)
{
    // AES-128 needs 32 digits and AES-256 needs 64; whatever follows them is ignored.
    if (keyHex == nullptr || static_cast<long>(strnlen(keyHex, 2 * size)) < 2 * size)
        return false;
    for (long i = 0; i < size; ++i)
        key[i] = static_cast<unsigned char>((CGlobal::charTohexLookup(keyHex[2 * i]) << 4)
                                            | CGlobal::charTohexLookup(keyHex[2 * i + 1]));
    return true;
}

// Bytes missing to the next whole unit: with unit 16, length 20 gives 12 and length 32 gives 0,
// not a further unit.
long padCount(long length, long unit)
{
    return length % unit != 0 ? unit - length % unit : 0;
}

// Padding is Krt's own: the library must hand back every block, so its
// padding is switched off after each init.
bool paddingOff(evp_cipher_ctx_st* ctx)
{
    if (CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding == nullptr
        || CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        KRT_LOG_ERROR(QString("OpenSSL EVP_CIPHER_CTX_set_padding call failed"));
        return false;
    }
    return true;
}

// Resets the context, sets cipher, key and iv, and turns padding off last. The key must hold 32
// bytes with aes256 and 16 without.
bool prepareCipher(bool encrypting, bool aes256, unsigned char* key, evp_cipher_ctx_st* ctx)
{
    if (CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init == nullptr || ctx == nullptr) {
        KRT_LOG_ERROR(QString("OpenSSL EVP_CIPHER_CTX_init call failed"));
        return false;
    }
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init(ctx);
    CGlobal::OpenSSL_EVP_cipher_fn cipher =
        aes256 ? CGlobal::g_OpenSSL_fptr_EVP_aes_256_cbc : CGlobal::g_OpenSSL_fptr_EVP_aes_128_cbc;
    if (cipher == nullptr) {
        KRT_LOG_ERROR(aes256 ? QString("OpenSSL EVP_aes_256_cbc call failed")
                             : QString("OpenSSL EVP_aes_128_cbc call failed"));
        return false;
    }
    CGlobal::OpenSSL_EVP_CipherInit_fn init =
        encrypting ? CGlobal::g_OpenSSL_fptr_EVP_EncryptInit_ex : CGlobal::g_OpenSSL_fptr_EVP_DecryptInit_ex;
    const QString initFailed = encrypting ? QString("OpenSSL EVP_EncryptInit_ex call failed")
                                          : QString("OpenSSL EVP_DecryptInit_ex call failed");
    if (init == nullptr) {
        KRT_LOG_ERROR(initFailed);
        return false;
    }
    // Encryption and decryption both take the iv from here, so they agree on it without storing it
    // with the data.
    const unsigned char iv[AES_BLOCK] = {};
    if (init(ctx, cipher(), nullptr, key, iv) != 1) {
        KRT_LOG_ERROR(initFailed);
        return false;
    }
    return paddingOff(ctx);
}

// Runs the whole message in one update with no final step, so *len has to be a multiple of 16; a
// rest would stay inside the context. The result has room for *len + 16 bytes and is freed by the
// caller with delete[]; null means failure.
unsigned char* cipherUpdate(bool encrypting, evp_cipher_ctx_st* ctx, unsigned char* in, int* len)
{
    CGlobal::OpenSSL_EVP_CipherInit_fn init =
        encrypting ? CGlobal::g_OpenSSL_fptr_EVP_EncryptInit_ex : CGlobal::g_OpenSSL_fptr_EVP_DecryptInit_ex;
    CGlobal::OpenSSL_EVP_CipherUpdate_fn update =
        encrypting ? CGlobal::g_OpenSSL_fptr_EVP_EncryptUpdate : CGlobal::g_OpenSSL_fptr_EVP_DecryptUpdate;
    // The null arguments keep the cipher and key that prepareCipher set.
    if (init == nullptr || ctx == nullptr || init(ctx, nullptr, nullptr, nullptr, nullptr) != 1) {
        KRT_LOG_ERROR(encrypting ? QString("OpenSSL EVP_EncryptInit_ex call failed")
                                 : QString("OpenSSL EVP_DecryptInit_ex call failed"));
        return nullptr;
    }
    if (!paddingOff(ctx))
        return nullptr;
    if (in == nullptr || len == nullptr || *len < 0)
        return nullptr;
    // One spare block: the library may write up to a block more than given.
    unsigned char* out = new (std::nothrow) unsigned char[*len + AES_BLOCK]();
    if (out == nullptr)
        return nullptr;
    int written = 0;
    if (update == nullptr || update(ctx, out, &written, in, *len) != 1) {
        KRT_LOG_ERROR(encrypting ? QString("OpenSSL EVP_EncryptUpdate call failed")
                                 : QString("OpenSSL EVP_DecryptUpdate call failed"));
        delete[] out;
        return nullptr;
    }
    return out;
}

// One message through a context of its own: allocate, prepare, run, free.
unsigned char* runCbc(bool encrypting, bool aes256, unsigned char* key, unsigned char* in, long length)
{
    // Keeps both the cast to int and the extra block added in cipherUpdate within the range of
    // int.
    if (length > INT_MAX - AES_BLOCK)
        return nullptr;
    // The free function is checked before a context exists, as one that cannot be freed would
    // leak.
    if (CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_new == nullptr
        || CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_free == nullptr) {
        KRT_LOG_ERROR(QString("OpenSSL EVP_CIPHER_CTX_new call failed"));
        return nullptr;
    }
    evp_cipher_ctx_st* ctx = CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        KRT_LOG_ERROR(QString("OpenSSL EVP_CIPHER_CTX_new call failed"));
        return nullptr;
    }
    bool prepared = false;
    if (encrypting)
        prepared = aes256 ? CGlobal::evp_aes_encrypt256_init(key, ctx) : CGlobal::evp_aes_encrypt128_init(key, ctx);
    else
        prepared = aes256 ? CGlobal::evp_aes_decrypt256_init(key, ctx) : CGlobal::evp_aes_decrypt128_init(key, ctx);
    int len = static_cast<int>(length);
    unsigned char* out = nullptr;
    if (prepared)
        out = encrypting ? CGlobal::evp_aes_encrypt_any_cbc(ctx, in, &len)
                         : CGlobal::evp_aes_decrypt_any_cbc(ctx, in, &len);
    // Reached whether or not preparing and running worked, so the context is released either way.
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Holds the decoded key on the stack just for this call and wipes it whether the cipher run
// succeeded or not.
unsigned char* runCbcWithKey(bool encrypting, bool aes256, char* keyHex, unsigned char* in, long length)
{
    unsigned char key[AES256_KEY_BYTES];
    const long keyBytes = aes256 ? AES256_KEY_BYTES : AES128_KEY_BYTES;
    if (!decodeKey(keyHex, keyBytes, key))
        return nullptr;
    unsigned char* out = runCbc(encrypting, aes256, key, in, length);
    wipe(key, sizeof key);
    return out;
}

void deleteWiped(char* data, long length)
{
    if (data == nullptr)
        return;
    wipe(data, static_cast<size_t>(length));
    delete[] data;
}

// Encrypts the padded plain text and wipes it; out and len get the cipher.
bool encryptPadded(bool aes256, char* keyHex, unsigned char* plain, long total, char*& out, long& len)
{
    unsigned char* cipher = runCbcWithKey(true, aes256, keyHex, plain, total);
    // Takes over plain and frees it before looking at the outcome, so the caller must not touch it
    // again. On failure out and len stay unchanged.
    deleteWiped(reinterpret_cast<char*>(plain), total);
    if (cipher == nullptr)
        return false;
    out = reinterpret_cast<char*>(cipher);
    len = total;
    return true;
}

// Empty data needs no cipher step, but the key must still be whole.
bool emptyResult(char* keyHex, char*& out)
{
    unsigned char key[AES256_KEY_BYTES];
    if (!decodeKey(keyHex, AES256_KEY_BYTES, key))
        return false;
    wipe(key, sizeof key);
    // One byte, so that the caller has a buffer to free as in the other cases; its length stays 0.
    out = new (std::nothrow) char[1];
    return out != nullptr;
}

// A text of whole 32-byte units gets no pad; if its last byte is 1..31 the
// unpadding would cut it, so such a text is not stored at all.
bool textDecryptsBack(const QByteArray& data)
{
    if (data.isEmpty() || data.size() % AES256_PAD_UNIT != 0)
        return true;
    // A 32-byte text ending in a newline, byte 10, is refused, since decrypting would cut 10
    // bytes. One ending in a letter passes, and so do last bytes from 128 up, which are negative
    // as signed char.
    const signed char last = static_cast<signed char>(data.at(data.size() - 1));
    return last < 1 || last >= AES256_PAD_UNIT;
}

// Hex text of the cipher, which is freed; false when out of memory.
bool cipherToHex(char* cipher, long len, QString& out)
{
    char* hex = CGlobal::hexEncode(cipher, len);
    delete[] cipher;
    if (hex == nullptr)
        return false;
    out = QString::fromLatin1(hex, static_cast<int>(len));
    delete[] hex;
    return true;
}

} // namespace

char CGlobal::hexToCharLookup(int nibble)
{
    static const char digits[] = "0123456789abcdef";
    return digits[nibble & 0x0F];
}

int CGlobal::charTohexLookup(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Other characters count as 0; no error is raised.
    return 0;
}

// Gives lower-case digits with a closing zero and changes len from bytes to digits: the byte 0x4f
// becomes 4f and len goes from 1 to 2. On failure len is unchanged. The caller frees the result
// with delete[].
char* CGlobal::hexEncode(char* data, long& len)
{
    if (len < 0 || (len > 0 && data == nullptr))
        return nullptr;
    char* hex = new (std::nothrow) char[2 * len + 1];
    if (hex == nullptr)
        return nullptr;
    for (long i = 0; i < len; ++i) {
        // Unsigned, so that shifting a byte from 0x80 up does not drag the sign along.
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        hex[2 * i] = hexToCharLookup(byte >> 4);
        hex[2 * i + 1] = hexToCharLookup(byte & 0x0F);
    }
    hex[2 * len] = '\0';
    len = 2 * len;
    return hex;
}

// The reverse of hexEncode: len goes from digits to bytes. An odd last digit is dropped, so abc
// gives the single byte 0xab.
char* CGlobal::hexDecode(char* hex, long& len)
{
    if (len < 0 || (len > 0 && hex == nullptr))
        return nullptr;
    const long bytes = len / 2;
    char* data = new (std::nothrow) char[bytes + 1];
    if (data == nullptr)
        return nullptr;
    for (long i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((charTohexLookup(hex[2 * i]) << 4) | charTohexLookup(hex[2 * i + 1]));
    data[bytes] = '\0';
    len = bytes;
    return data;
}

// The four init methods differ in two flags for prepareCipher, first the direction and then the
// key size.
bool CGlobal::evp_aes_encrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx)
{
    return prepareCipher(true, false, key, ctx);
}

bool CGlobal::evp_aes_decrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx)
{
    return prepareCipher(false, false, key, ctx);
}

bool CGlobal::evp_aes_encrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx)
{
    return prepareCipher(true, true, key, ctx);
}

bool CGlobal::evp_aes_decrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx)
{
    return prepareCipher(false, true, key, ctx);
}

unsigned char* CGlobal::evp_aes_encrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len)
{
    return cipherUpdate(true, ctx, in, len);
}

unsigned char* CGlobal::evp_aes_decrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len)
{
    return cipherUpdate(false, ctx, in, len);
}

// Builds one block filled with the pad count, then the data, then the pad bytes. For len 20 the
// pad is 12 and the total 16 + 20 + 12 = 48; for len 16 there is no pad and the total is 32. On
// success len becomes that total.
bool CGlobal::cbcEncrypt(char* data, char* keyHex, char*& out, long& len)
{
    if (data == nullptr || len < 0)
        return false;
    const long pad = padCount(len, AES_BLOCK);
    const long total = AES_BLOCK + len + pad;
    unsigned char* plain = new (std::nothrow) unsigned char[total];
    if (plain == nullptr)
        return false;
    memset(plain, static_cast<int>(pad), AES_BLOCK);
    memcpy(plain + AES_BLOCK, data, static_cast<size_t>(len));
    memset(plain + AES_BLOCK + len, static_cast<int>(pad), static_cast<size_t>(pad));
    return encryptPadded(false, keyHex, plain, total, out, len);
}

// Undoes cbcEncrypt but leaves len at the cipher length: the text comes back at the front and
// zeros fill the rest. From 48 bytes made of 20 bytes of data come those 20 bytes and 28 zeros.
bool CGlobal::cbcDecrypt(char* cipher, char* keyHex, char*& out, long& len)
{
    if (cipher == nullptr || len < AES_BLOCK || len % AES_BLOCK != 0)
        return false;
    unsigned char* plain = runCbcWithKey(false, false, keyHex, reinterpret_cast<unsigned char*>(cipher), len);
    if (plain == nullptr)
        return false;
    const int pad = plain[len - 1];
    if (pad >= 1 && pad <= AES_BLOCK) {
        bool padded = true;
        // Each pad byte has to equal the count before they are cleared; the last byte is the count
        // itself, so the check starts one before it.
        for (int i = 2; i <= pad && padded; ++i)
            padded = plain[len - i] == pad;
        if (padded)
            memset(plain + len - pad, 0, static_cast<size_t>(pad));
    }
    char* text = new (std::nothrow) char[len];
    if (text == nullptr) {
        deleteWiped(reinterpret_cast<char*>(plain), len);
        return false;
    }
    memset(text, 0, static_cast<size_t>(len));
    memcpy(text, plain + AES_BLOCK, static_cast<size_t>(len - AES_BLOCK));
    deleteWiped(reinterpret_cast<char*>(plain), len);
    out = text;
    return true;
}

// Has no leading block and pads to 32 bytes with the pad count: len 20 becomes 32 with twelve
// bytes of value 12, and len 32 gets nothing added. On success len is the cipher length.
bool CGlobal::cbcEncrypt256(char* data, char* keyHex, char*& out, long& len)
{
    if (data == nullptr || len < 0)
        return false;
    const long pad = padCount(len, AES256_PAD_UNIT);
    const long total = len + pad;
    if (total == 0)
        return emptyResult(keyHex, out);
    unsigned char* plain = new (std::nothrow) unsigned char[total];
    if (plain == nullptr)
        return false;
    memcpy(plain, data, static_cast<size_t>(len));
    memset(plain + len, static_cast<int>(pad), static_cast<size_t>(pad));
    return encryptPadded(true, keyHex, plain, total, out, len);
}

// Takes the last byte as the pad count if it is 1 to 31 and shortens len by it, so 32 bytes ending
// in 12 give len 20. The pad bytes stay in the buffer after the text; only len marks the end.
bool CGlobal::cbcDecrypt256(char* cipher, char* keyHex, char*& out, long& len)
{
    if (cipher == nullptr || len < 0 || len % AES256_PAD_UNIT != 0)
        return false;
    if (len == 0)
        return emptyResult(keyHex, out);
    unsigned char* plain = runCbcWithKey(false, true, keyHex, reinterpret_cast<unsigned char*>(cipher), len);
    if (plain == nullptr)
        return false;
    const signed char pad = static_cast<signed char>(plain[len - 1]);
    if (pad >= 1 && pad < AES256_PAD_UNIT)
        len -= pad;
    out = reinterpret_cast<char*>(plain);
    return true;
}

// Gives 0 on success and 1 on failure, with out as the hex of the 128-bit form: 20 bytes of data
// make 48 cipher bytes and 96 digits.
int CGlobal::encrypt(QString text, QString& out, QString key)
{
    QByteArray data = text.toLatin1();
    QByteArray keyBytes = key.toLatin1();
    if (keyBytes.isEmpty())
        return 1;
    char* cipher = nullptr;
    long len = data.size();
    const bool encrypted = cbcEncrypt(data.data(), keyBytes.data(), cipher, len);
    wipe(data.data(), static_cast<size_t>(data.size()));
    if (!encrypted) {
        KRT_LOG_INFO(QString("Data encryption failed"));
        return 1;
    }
    KRT_LOG_INFO(QString("Data encryption success return buffer size is %1").arg(len));
    if (!cipherToHex(cipher, len, out)) {
        KRT_LOG_INFO(QString("Memory allocation failed"));
        return 1;
    }
    return 0;
}

// With hexInput the text is decoded to raw bytes; otherwise its UTF-8 bytes are encrypted. Only
// the latter are tested with textDecryptsBack, whereas raw bytes can be read back through the hex
// output of decryptAES256, which cuts nothing.
bool CGlobal::encryptAES256(QString text, QString key, QString& out, bool hexInput)
{
    QByteArray data;
    if (hexInput) {
        QByteArray hexText = text.toLatin1();
        long len = hexText.size();
        char* bytes = hexDecode(hexText.data(), len);
        if (bytes == nullptr) {
            KRT_LOG_ERROR(QString("Failure while hex decoding the data"));
            return false;
        }
        data = QByteArray(bytes, static_cast<int>(len));
        deleteWiped(bytes, len);
    } else {
        data = text.toUtf8();
        if (!textDecryptsBack(data)) {
            KRT_LOG_ERROR(QString("Encryption refused: a text of whole 32-byte units ending in a byte "
                                  "1 to 31 would not decrypt back"));
            return false;
        }
    }
    QByteArray keyBytes = key.toLatin1();
    char* cipher = nullptr;
    long len = data.size();
    const bool encrypted = cbcEncrypt256(data.data(), keyBytes.data(), cipher, len);
    wipe(data.data(), static_cast<size_t>(data.size()));
    if (!encrypted) {
        KRT_LOG_INFO(QString("Encryption failed"));
        return false;
    }
    if (!cipherToHex(cipher, len, out)) {
        KRT_LOG_ERROR(QString("Failure while hex encoding the data"));
        return false;
    }
    return true;
}

bool CGlobal::decryptAES256(QString text, QString key, QString& out, bool hexOutput)
{
    QByteArray hexText = text.toLatin1();
    long cipherLen = hexText.size();
    char* cipher = hexDecode(hexText.data(), cipherLen);
    if (cipher == nullptr) {
        KRT_LOG_ERROR(QString("Failure while hex decoding the data"));
        return false;
    }
    QByteArray keyBytes = key.toLatin1();
    char* plain = nullptr;
    // A second length, because cbcDecrypt256 shortens it by the pad while cipherLen is still
    // needed as the full size of the buffer.
    long plainLen = cipherLen;
    const bool decrypted = cbcDecrypt256(cipher, keyBytes.data(), plain, plainLen);
    delete[] cipher;
    if (!decrypted) {
        KRT_LOG_INFO(QString("Decryption failed."));
        return false;
    }
    bool ok = true;
    if (!hexOutput) {
        // The text ends at its first zero byte or at plainLen, whichever comes first.
        out = QString::fromUtf8(plain, static_cast<int>(strnlen(plain, static_cast<size_t>(plainLen))));
    } else {
        // Starts from cipherLen, so the hex covers the padding as well: 20 bytes encrypted from
        // hex come back as 32 bytes, or 64 digits, the last twelve bytes being 12.
        long hexLen = cipherLen;
        char* hex = hexEncode(plain, hexLen);
        if (hex == nullptr) {
            KRT_LOG_INFO(QString("Encoding data failed"));
            ok = false;
        } else {
            out = QString::fromLatin1(hex, static_cast<int>(hexLen));
            deleteWiped(hex, hexLen);
        }
    }
    // Wipes the pad bytes too, which plainLen would leave out.
    deleteWiped(plain, cipherLen);
    return ok;
}
