/*
 * Identifies the driver from the start of the current context's GL_RENDERER string and derives
 * from it how far two equivalent programs may differ. The answer belongs to the context current at
 * the call.
 */
#include "Tolerance.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace karvex::test {

Implementation currentImplementation() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The string is null when no context is current, which counts as kOther.
    if (!renderer) {
        return Implementation::kOther;
    }
    // zink names the Vulkan device it runs on, which may be lavapipe's llvmpipe.
    if (std::strncmp(renderer, "zink", 4) == 0) {
        return Implementation::kZink;
    }
    // Only the prefix is compared, because details may follow the name.
    if (std::strncmp(renderer, "llvmpipe", 8) == 0) {
        return Implementation::kLlvmpipe;
    }
    if (std::strncmp(renderer, "softpipe", 8) == 0) {
        return Implementation::kSoftpipe;
    }
    return Implementation::kOther;
}

const char* implementationName(Implementation implementation) {
    switch (implementation) {
    case Implementation::kLlvmpipe:
        return "llvmpipe";
    case Implementation::kSoftpipe:
        return "softpipe";
    case Implementation::kZink:
        return "zink";
    default:
        return "another implementation";
    }
}

int programAgreementTolerance() {
    return currentImplementation() == Implementation::kLlvmpipe ? 0 : 1;
}

} // namespace karvex::test
