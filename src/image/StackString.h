#pragma once

namespace karvex {

// A text of at most 63 characters held inside the object; it never touches the heap, so it
// can live on the stack and in containers at a fixed size. Longer input is cut to 63.
class StackString {
public:
    static constexpr unsigned int skCapacity = 64;
    static constexpr unsigned int skMaxLength = skCapacity - 1;

    StackString();
    StackString(const char* text);
    StackString(const StackString& other);
    virtual ~StackString();

    StackString& operator=(const StackString& other);
    StackString& operator=(const char* text);
    StackString& operator+=(const char* text);
    StackString& operator+=(const StackString& other);

    const char* c_str() const { return m_text; }
    unsigned int length() const;
    bool empty() const { return m_text[0] == '\0'; }

    int toInt() const;
    double toDouble() const;

    bool operator<(const StackString& other) const;
    bool operator==(const StackString& other) const;

private:
    char m_text[skCapacity];
};

} // namespace karvex
