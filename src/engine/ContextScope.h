#pragma once

#include "engine/RenderInternal.h"
#include "gl/GLStateGuard.h"

#include <optional>

// One engine operation's hold on the GL context it renders with. The engine's own context is
// made current for the operation and released after it; a caller's context keeps its state,
// which a GLStateGuard saves and restores around the operation. An engine without GL objects
// (before init) touches no context at all.
class ContextScope {
public:
    ContextScope(const RenderInternal& render, const char* operation);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    // The engine's own context, current for the operation; null on a caller's context.
    const EglHelper* ownContext = nullptr;
    std::optional<GLStateGuard> callerState;
};
