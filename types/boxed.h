#pragma once
// A value kept on the heap: `Boxed<T>` behaves as a `T` member would (made
// with `T`'s default, copied deeply), but a record that
// holds one needs only a declaration of `T`. So a header that many units
// include can hold a record whose own header only its users include, and a
// change to that record rebuilds only them.
//
// Rules: a box always holds a value. Moving takes the value's contents, as
// a `T` member's move would, and leaves the moved-from box holding what a
// moved-from `T` holds, so it can still be read, assigned and destroyed.
// Every member that makes, copies, moves or frees the value must be
// compiled where `T` is complete: the record holding the box defines its
// own constructors, assignments and destructor out of line, in a source
// that includes `T`'s header.

#include <memory>
#include <utility>

namespace qm {

template<typename T>
class Boxed {
public:
    Boxed()
        : m_value(std::make_unique<T>())
    {
    }
    Boxed(const Boxed& other)
        : m_value(std::make_unique<T>(*other.m_value))
    {
    }
    // One allocation: the box that is moved from keeps its own.
    Boxed(Boxed&& other)
        : m_value(std::make_unique<T>(std::move(*other.m_value)))
    {
    }
    Boxed& operator=(const Boxed& other)
    {
        *m_value = *other.m_value;
        return *this;
    }
    Boxed& operator=(Boxed&& other)
    {
        *m_value = std::move(*other.m_value);
        return *this;
    }
    ~Boxed() = default;

    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }

private:
    std::unique_ptr<T> m_value;
};

} // namespace qm
