#pragma once

namespace zorbel {

// The sprite document of the Zorbel effect, compiled into the library: a zero-terminated
// UTF-8 JSON text.
extern const char* const sk_zorbel_json;

} // namespace zorbel
