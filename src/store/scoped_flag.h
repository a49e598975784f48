#pragma once

namespace corvane {

// Sets a flag for as long as it lives and puts back what it was, also when an exception
// leaves the scope.
class ScopedFlag {
public:
    explicit ScopedFlag(bool &flag, bool value = true) : m_flag(flag), m_before(flag) { m_flag = value; }
    ~ScopedFlag() { m_flag = m_before; }
    ScopedFlag(const ScopedFlag &) = delete;
    ScopedFlag &operator=(const ScopedFlag &) = delete;

private:
    bool &m_flag;
    bool m_before;
};

} // namespace corvane
