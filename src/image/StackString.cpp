#include "image/StackString.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace karvex {

StackString::StackString() {
    std::memset(m_text, 0, skCapacity);
}

StackString::StackString(const char* text) {
    std::memset(m_text, 0, skCapacity);
    if (text) {
        std::strncpy(m_text, text, skMaxLength);
    }
}

StackString::StackString(const StackString& other) {
    std::memcpy(m_text, other.m_text, skCapacity);
}

StackString::~StackString() = default;

StackString& StackString::operator=(const StackString& other) {
    if (&other != this) {
        std::memcpy(m_text, other.m_text, skCapacity);
    }
    return *this;
}

StackString& StackString::operator=(const char* text) {
    if (text == m_text) {
        return *this;
    }
    // Goes through a scratch copy so that a text inside this very array cannot overlap the
    // copy; it then yields its own tail.
    char copy[skCapacity] = {};
    if (text) {
        std::strncpy(copy, text, skMaxLength);
    }
    std::memcpy(m_text, copy, skCapacity);
    return *this;
}

StackString& StackString::operator+=(const char* text) {
    if (!text) {
        return *this;
    }
    // Any text inside our own array, up to one past its end, is refused: appending a string
    // to itself leaves it unchanged.
    const std::less<const char*> before;
    if (!before(text, m_text) && !before(m_text + skCapacity, text)) {
        return *this;
    }
    unsigned int end = length();
    while (end < skMaxLength && *text != '\0') {
        m_text[end++] = *text++;
    }
    m_text[end] = '\0';
    return *this;
}

StackString& StackString::operator+=(const StackString& other) {
    return *this += other.c_str();
}

unsigned int StackString::length() const {
    return static_cast<unsigned int>(std::strlen(m_text));
}

int StackString::toInt() const {
    // atoi's reading of the text, without its undefined result for out-of-range numbers.
    return static_cast<int>(std::strtol(m_text, nullptr, 10));
}

double StackString::toDouble() const {
    return std::strtod(m_text, nullptr);
}

bool StackString::operator<(const StackString& other) const {
    if (&other == this) {
        return false;
    }
    return std::strcmp(m_text, other.m_text) < 0;
}

bool StackString::operator==(const StackString& other) const {
    if (&other == this) {
        return true;
    }
    return std::strcmp(m_text, other.m_text) == 0;
}

} // namespace karvex
