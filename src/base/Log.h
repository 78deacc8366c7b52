#pragma once

#include "KarvexRender.h"

// Every diagnostic of the engine is one line under one tag. Lines go to the process's log
// callback when one is set (KarvexRender::setLogCallback), otherwise to the platform's log:
// Android's log on Android, standard error elsewhere (only lines at or above the minimum
// priority, errors by default).
#define KARVEX_LOG_TAG "Karvex_JNI"

namespace karvex {

// Formats and writes one line; a trailing newline or space of the format is not part of it.
void logLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same, and the call of the public interface running on this thread fails with this line
// as its reason: for refusals that the log reports below error priority (an unknown filter is
// a debug line). Every error line fails the running call by itself.
void logFailure(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

void setLogCallback(KarvexLogCallback callback, void* userData);
void setLogPriority(int minimumPriority);

} // namespace karvex

#define KLOGV(...) ::karvex::logLine(KARVEX_LOG_VERBOSE, __VA_ARGS__)
#define KLOGD(...) ::karvex::logLine(KARVEX_LOG_DEBUG, __VA_ARGS__)
#define KLOGW(...) ::karvex::logLine(KARVEX_LOG_WARN, __VA_ARGS__)
#define KLOGE(...) ::karvex::logLine(KARVEX_LOG_ERROR, __VA_ARGS__)
