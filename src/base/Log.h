#pragma once

#include <android/log.h>

// Every diagnostic of the engine goes to the Android log under one tag.
#define KARVEX_LOG_TAG "Karvex_JNI"

#define KLOGV(...) __android_log_print(ANDROID_LOG_VERBOSE, KARVEX_LOG_TAG, __VA_ARGS__)
#define KLOGD(...) __android_log_print(ANDROID_LOG_DEBUG, KARVEX_LOG_TAG, __VA_ARGS__)
#define KLOGE(...) __android_log_print(ANDROID_LOG_ERROR, KARVEX_LOG_TAG, __VA_ARGS__)
