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
// compiled where `T` is complete. The header that holds the box declares
// `extern template class qm::Boxed<T>;`, and one source that includes
// `T`'s header instantiates it (`template class qm::Boxed<T>;`): then the
// record holding the box can make, copy, move and free it in any unit,
// and only that one source compiles the value's own members. Without the
// declaration, the record's own constructors, assignments and destructor
// must be defined where `T` is complete.

#include <memory>
#include <utility>

namespace qm {

template<typename T>
class Boxed {
public:
    // Defined below the class, so that they are not inline and an extern
    // template declaration keeps them out of the units that see it.
    Boxed();
    Boxed(const Boxed& other);
    // One allocation: the box that is moved from keeps its own.
    Boxed(Boxed&& other);
    Boxed& operator=(const Boxed& other);
    Boxed& operator=(Boxed&& other);
    ~Boxed();

    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }

private:
    std::unique_ptr<T> m_value;
};

template<typename T>
Boxed<T>::Boxed()
    : m_value(std::make_unique<T>())
{
}

template<typename T>
Boxed<T>::Boxed(const Boxed& other)
    : m_value(std::make_unique<T>(*other.m_value))
{
}

template<typename T>
Boxed<T>::Boxed(Boxed&& other)
    : m_value(std::make_unique<T>(std::move(*other.m_value)))
{
}

template<typename T>
Boxed<T>& Boxed<T>::operator=(const Boxed& other)
{
    *m_value = *other.m_value;
    return *this;
}

template<typename T>
Boxed<T>& Boxed<T>::operator=(Boxed&& other)
{
    *m_value = std::move(*other.m_value);
    return *this;
}

template<typename T>
Boxed<T>::~Boxed() = default;

} // namespace qm
