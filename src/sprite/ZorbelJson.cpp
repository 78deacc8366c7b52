#include "sprite/ZorbelJson.h"

#include "base/EmbeddedResource.h"

#include <string>

KARVEX_RESOURCE(zorbel_json);

namespace zorbel {

namespace {

// The embedded bytes carry no terminator, which the document reader needs; the text is
// copied once, when the library is loaded.
const std::string& documentText() {
    static const std::string text(reinterpret_cast<const char*>(karvex_res_zorbel_json_begin),
                                  KARVEX_RESOURCE_SIZE(zorbel_json));
    return text;
}

} // namespace

const char* const sk_zorbel_json = documentText().c_str();

} // namespace zorbel
