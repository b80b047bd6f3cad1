#include "global_cryptolog.h"

void cryptoLog(CryptoLogType type, const char* file, int line, const QString& message)
{
    // Bound to the process logger once it is part of the tree.
    (void)type;
    (void)file;
    (void)line;
    (void)message;
}
