#pragma once

#include <memory>
#include <utility>

namespace corvane {

// A value kept on the heap: copies are deep, as with a plain member, but moving it moves
// one pointer. Long lists of large records stay cheap to reorder.
template <typename T>
class ValueBox {
public:
    ValueBox() : m_value(std::make_unique<T>()) {}
    ValueBox(const T &value) : m_value(std::make_unique<T>(value)) {}
    ValueBox(T &&value) : m_value(std::make_unique<T>(std::move(value))) {}
    ValueBox(const ValueBox &other) : m_value(std::make_unique<T>(*other)) {}
    ValueBox(ValueBox &&other) noexcept = default;
    ValueBox &operator=(const ValueBox &other)
    {
        if (this != &other)
            assign(*other);
        return *this;
    }
    ValueBox &operator=(ValueBox &&other) noexcept = default;
    ValueBox &operator=(const T &value)
    {
        assign(value);
        return *this;
    }
    ValueBox &operator=(T &&value)
    {
        if (m_value)
            *m_value = std::move(value);
        else
            m_value = std::make_unique<T>(std::move(value));
        return *this;
    }

    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    operator T &() { return *m_value; }
    operator const T &() const { return *m_value; }

private:
    void assign(const T &value)
    {
        if (m_value)
            *m_value = value;
        else
            m_value = std::make_unique<T>(value);
    }

    std::unique_ptr<T> m_value;
};

} // namespace corvane
