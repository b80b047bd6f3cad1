// One log record to the main log file, with the caller's source location.
// Does nothing while no logger exists (before start-up and after shut-down).
#pragma once

#include "global.h"
#include "logger.h"

#define KRT_LOG(type, message, category)                                                                        \
    do {                                                                                                        \
        if (CGlobal::gp_logger)                                                                                 \
            CGlobal::gp_logger->postLog(CGlobal::g_gLogFilepath, CLogger::type, QByteArray(__FILE__), __LINE__, \
                                        (message), (category), 3);                                              \
    } while (0)

#define KRT_LOG_INFO(message) KRT_LOG(INFO, message, 0)
#define KRT_LOG_WARN(message) KRT_LOG(WARN, message, 0)
#define KRT_LOG_ERROR(message) KRT_LOG(ERROR, message, 0)
#define KRT_LOG_DEBUG(message) KRT_LOG(DEBUG, message, 0)
