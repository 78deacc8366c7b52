/*
 * Ties each thread to the record of its outermost running call, where the first failure reported
 * stays as the reason.
 */
#include "base/CallStatus.h"

namespace karvex {

namespace {

thread_local CallStatus* tCurrent = nullptr;

} // namespace

CallStatusScope::CallStatusScope(CallStatus& status) : outermost(tCurrent == nullptr) {
    if (outermost) {
        status.reason.clear();
        tCurrent = &status;
    }
}

CallStatusScope::~CallStatusScope() {
    if (outermost) {
        tCurrent = nullptr;
    }
}

void recordFailure(const char* line) {
    if (tCurrent && tCurrent->reason.empty()) {
        // An empty line still needs some text, since an empty reason means success.
        tCurrent->reason = *line ? line : "failed";
    }
}

} // namespace karvex
