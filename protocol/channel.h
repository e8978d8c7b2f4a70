#pragma once
// A queue between threads: many senders, one receiver, unbounded unless
// made with a capacity.
//
// A send never blocks; it fails when the receiver is gone, or when the
// queue already holds its capacity: the queue then overflows, drops what it
// holds and refuses every later send, and the receiver sees `overflowed`
// (a consumer that cannot keep up is broken, and waiting for it would only
// move the pile elsewhere). The queue is closed for the receiver once every
// sender is gone and it is empty. The receiver may install a notification,
// called (under the queue's lock, so keep it short and non-blocking) after
// every send, at an overflow and when the last sender goes: the network
// thread uses it to wake its run time. A sender that must not run ahead of
// the receiver asks to be called back once there is room (`when_room`),
// so that it can go on with other work meanwhile instead of blocking.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm::protocol {

namespace detail {

template<typename T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> items;
    std::size_t senders = 0;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    bool receiver_alive = true;
    bool overflowed = false;
    std::function<void()> notify;
    std::function<void()> on_room; // Called once fewer than `room_below` values wait.
    std::size_t room_below = 0;

    void call_on_room()
    {
        if (on_room && (!receiver_alive || items.size() < room_below))
            std::exchange(on_room, nullptr)();
    }

    void signal()
    {
        arrived.notify_all();
        if (notify)
            notify();
    }
};

} // namespace detail

template<typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
        : m_state(std::move(state))
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->senders;
    }
    Sender(const Sender& other)
        : m_state(other.m_state)
    {
        if (m_state) {
            const std::lock_guard lock(m_state->mutex);
            ++m_state->senders;
        }
    }
    Sender(Sender&& other) noexcept
        : m_state(std::move(other.m_state))
    {
    }
    Sender& operator=(Sender other) noexcept
    {
        release();
        m_state = std::move(other.m_state);
        return *this;
    }
    ~Sender() { release(); }

    // False when the receiver is gone or the queue overflowed; the value is
    // dropped then.
    bool send(T value) const
    {
        if (!m_state)
            return false;
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->receiver_alive || m_state->overflowed)
            return false;
        if (m_state->items.size() >= m_state->capacity) {
            m_state->overflowed = true;
            m_state->items.clear();
            m_state->signal();
            return false;
        }
        m_state->items.push_back(std::move(value));
        m_state->signal();
        return true;
    }

    // True when the queue holds fewer than `below` values (or the receiver
    // is gone, so that the caller finds that out by sending). Otherwise
    // false, and `resume` is called once a take leaves fewer or the
    // receiver goes: on the receiver's thread, under the queue's lock, so
    // keep it short and non-blocking. A later call replaces a resume not yet
    // called.
    bool when_room(std::size_t below, std::function<void()> resume) const
    {
        if (!m_state)
            return true;
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->receiver_alive || m_state->items.size() < below)
            return true;
        m_state->room_below = below;
        m_state->on_room = std::move(resume);
        return false;
    }

    // Withdraws a resume not yet called; once this returns, it is not
    // running and will not run.
    void forget_room() const
    {
        if (!m_state)
            return;
        const std::lock_guard lock(m_state->mutex);
        m_state->on_room = nullptr;
    }

    explicit operator bool() const { return m_state != nullptr; }

private:
    // The handle is taken out of the member before the lock is made, so the
    // guard unlocks while the state is still alive: the last handle frees it
    // only once the guard is gone.
    void release()
    {
        const std::shared_ptr<detail::ChannelState<T>> state = std::exchange(m_state, nullptr);
        if (!state)
            return;
        const std::lock_guard lock(state->mutex);
        if (--state->senders == 0)
            state->signal();
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state)
        : m_state(std::move(state))
    {
    }
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept
    {
        release();
        m_state = std::move(other.m_state);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    std::optional<T> try_receive()
    {
        const std::lock_guard lock(m_state->mutex);
        return take();
    }

    // Waits up to `limit` for a value; nothing when none came or the queue closed.
    std::optional<T> receive_for(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->arrived.wait_for(lock, limit, [&] { return !m_state->items.empty() || m_state->senders == 0; });
        return take();
    }

    // The values waiting to be taken.
    std::size_t size() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->items.size();
    }

    // Every sender is gone and nothing is left to take.
    bool closed() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->senders == 0 && m_state->items.empty();
    }

    // A send found the queue full: nothing more will come through it.
    bool overflowed() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->overflowed;
    }

    // Replaces the notification; an empty function removes it. Once this
    // returns, the old one is not running and will not run again.
    void set_notify(std::function<void()> notify)
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->notify = std::move(notify);
    }

private:
    std::optional<T> take()
    {
        if (m_state->items.empty())
            return std::nullopt;
        std::optional<T> value(std::move(m_state->items.front()));
        m_state->items.pop_front();
        m_state->call_on_room();
        return value;
    }

    // As the sender's: the state outlives the guard that holds its mutex.
    void release()
    {
        const std::shared_ptr<detail::ChannelState<T>> state = std::exchange(m_state, nullptr);
        if (!state)
            return;
        const std::lock_guard lock(state->mutex);
        state->receiver_alive = false;
        state->items.clear();
        state->notify = nullptr;
        state->call_on_room();
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

// `capacity`: how many values the queue holds before it overflows.
template<typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = std::numeric_limits<std::size_t>::max())
{
    auto state = std::make_shared<detail::ChannelState<T>>();
    state->capacity = capacity;
    Sender<T> sender(state);
    return { std::move(sender), Receiver<T>(std::move(state)) };
}

} // namespace qm::protocol
