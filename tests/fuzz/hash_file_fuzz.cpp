// A signed hash file checked against a fixed hash file and the compiled-in
// public key, through the system's crypto library as the product loads it.
#include "cryptotestsupport.h"
#include "global.h"
#include "memory_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

const QString HASH_FILE = QStringLiteral(KRT_SOURCE_DIR "/tests/fixtures/trust/compsig/sample.hash");
const QString KEY_FILE = QStringLiteral(KRT_SOURCE_DIR "/resources/sign/NEWVSK5.pem");
const QString GOOD = QStringLiteral(KRT_SOURCE_DIR "/tests/fixtures/trust/compsig/good-spki.compsig");

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A target that verifies nothing would find nothing.
    if (loadSystemCryptoLibrary() != 0 || !CGlobal::verifyHashSignature(HASH_FILE, GOOD, KEY_FILE, true)) {
        std::fprintf(stderr, "the crypto library does not load or the good signature does not verify\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile signedFile;
    signedFile.Write(data, size);
    CGlobal::verifyHashSignature(HASH_FILE, QString::fromStdString(signedFile.Path()), KEY_FILE, true);
    return 0;
}
