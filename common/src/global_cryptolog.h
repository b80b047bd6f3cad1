#ifndef GLOBAL_CRYPTOLOG_H
#define GLOBAL_CRYPTOLOG_H

#include <QString>

// Records of the crypto helpers go to the program's main log file with
// health-log category 0.
enum class CryptoLogType { Info, Warn, Error };

void cryptoLog(CryptoLogType type, const char* file, int line, const QString& message);

#define CRYPTO_LOG_INFO(message) cryptoLog(CryptoLogType::Info, __FILE__, __LINE__, (message))
#define CRYPTO_LOG_ERROR(message) cryptoLog(CryptoLogType::Error, __FILE__, __LINE__, (message))

#endif
