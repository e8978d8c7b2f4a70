#pragma once
// An unbounded queue between threads: many senders, one receiver.
//
// A send never blocks; it fails only when the receiver is gone. The queue
// is closed for the receiver once every sender is gone and it is empty. The
// receiver may install a notification, called (under the queue's lock, so
// keep it short and non-blocking) after every send and when the last sender
// goes: the network thread uses it to wake its run time.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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
    bool receiver_alive = true;
    std::function<void()> notify;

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

    // False when the receiver is gone; the value is dropped then.
    bool send(T value) const
    {
        if (!m_state)
            return false;
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->receiver_alive)
            return false;
        m_state->items.push_back(std::move(value));
        m_state->signal();
        return true;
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

    // Every sender is gone and nothing is left to take.
    bool closed() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->senders == 0 && m_state->items.empty();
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
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template<typename T>
std::pair<Sender<T>, Receiver<T>> make_channel()
{
    auto state = std::make_shared<detail::ChannelState<T>>();
    Sender<T> sender(state);
    return { std::move(sender), Receiver<T>(std::move(state)) };
}

} // namespace qm::protocol
