#pragma once

#include <string>

namespace karvex {

// The outcome of one call of the public interface: it succeeded, or it failed for the reason
// of the first line logged at error priority while it ran (or given to failCall).
class CallStatus {
public:
    bool succeeded() const { return reason.empty(); }
    // Empty after a success.
    const char* error() const { return reason.c_str(); }

private:
    friend class CallStatusScope;
    friend void recordFailure(const char* line);
    std::string reason;
};

// Makes `status` the record of the call running on this thread, cleared at the start. A call
// made from inside another one (a selection that selects) keeps the outer call's record.
class CallStatusScope {
public:
    explicit CallStatusScope(CallStatus& status);
    ~CallStatusScope();
    CallStatusScope(const CallStatusScope&) = delete;
    CallStatusScope& operator=(const CallStatusScope&) = delete;

private:
    bool outermost;
};

// Marks the call running on this thread as failed, unless it failed already; the log layer
// calls it for every error line. Outside a call it does nothing.
void recordFailure(const char* line);

} // namespace karvex
