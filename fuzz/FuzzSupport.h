#pragma once

#include "engine/KarvexRenderInternal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karvex::fuzz {

// Catches the engine's log lines and drops them, so that a run prints only its findings. The
// lines are still formatted, with whatever text the input put into them.
void silenceEngineLog();

// The input as a zero-terminated text; a zero byte inside ends it, as for any C string.
std::string textOf(const uint8_t* data, size_t size);

// The bytes with the checksum of every whole chunk recomputed when they start like a PNG file,
// so that mutations reach the decoder behind libpng's checksum test; other bytes unchanged.
std::vector<uint8_t> withPngChecksums(const uint8_t* data, size_t size);

// A fresh folder under the system's temporary folder, removed when the process ends.
const std::string& tempFolder();
// Replaces the file `name` in tempFolder() by the bytes; false when it cannot be written.
bool writeTempFile(const std::string& name, const uint8_t* data, size_t size);

// Stops the run as a finding when an invariant of a reader does not hold.
void check(bool condition, const char* what);

// The one engine of a GL target: created on first use with a context of its own (init(true))
// and kept for the whole process, set up for frames of kFrameWidth x kFrameHeight NV21.
KarvexRenderInternal& sharedEngine();
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 16;
// A gradient frame of that geometry, for one applyFilter.
std::vector<unsigned char> gradientFrame();

} // namespace karvex::fuzz
