/*
 * Checks the channel made by make_channel: copyable senders feed one receiver through a shared
 * queue, and the state goes with the last handle. The tests drop handles in different orders and
 * on different threads, then look at when the channel closes, what happens when a bounded queue
 * overflows, and when a sender waiting for room is called back. Counters raised by the callbacks
 * show how often each side was woken.
 */
#include "protocol/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace qm::protocol;
using namespace std::chrono_literals;

namespace {

// Which end of a channel goes last, and how. Each case ends with the shared
// state freed by the handle it names; under ThreadSanitizer a handle that
// frees the state while its own guard still holds the mutex is reported.
enum class LastEnd {
    Sender,
    Receiver,
    SenderReplacedByAssignment,
    ReceiverReplacedByAssignment,
    SenderOnAnotherThread,
    ReceiverOnAnotherThread,
};

struct TeardownCase {
    const char* what;
    LastEnd last;
};

// Every case starts with two senders, one receiver and one message in the queue, and differs only
// in the order in which the handles go. An empty handle assigned over a live one releases it at
// that line.
void tear_down(LastEnd last)
{
    auto [sender, receiver] = make_channel<std::string>();
    Sender<std::string> copy = sender;
    ASSERT_TRUE(copy.send("queued"));
    int notified = 0;
    // Set after the first send, so the count covers only what follows. In the Receiver case that
    // is just the closing.
    receiver.set_notify([&notified] { ++notified; });
    switch (last) {
    case LastEnd::Sender: {
        // The receiver dies at the end of the inner block with a message still queued. The handles
        // it was moved out of hold nothing, so the senders are all that is left.
        Receiver<std::string> gone = std::move(receiver);
        { const Receiver<std::string> dropped = std::move(gone); }
        EXPECT_FALSE(sender.send("after the receiver"));
        copy = Sender<std::string> {};
        sender = Sender<std::string> {};
        EXPECT_FALSE(sender);
        break;
    }
    case LastEnd::Receiver:
        copy = Sender<std::string> {};
        sender = Sender<std::string> {};
        // A message sent before the senders went can still be taken, and only then does the
        // channel count as closed.
        EXPECT_EQ(receiver.try_receive(), "queued");
        EXPECT_TRUE(receiver.closed());
        // The last sender going wakes the receiver once.
        EXPECT_EQ(notified, 1);
        receiver = Receiver<std::string> {};
        break;
    case LastEnd::SenderReplacedByAssignment: {
        { const Receiver<std::string> dropped = std::move(receiver); }
        // With the copy gone, `sender` is the only handle on the old state when it is assigned
        // over.
        copy = Sender<std::string> {};
        auto [other_sender, other_receiver] = make_channel<std::string>();
        // The old state dies inside the assignment.
        sender = other_sender;
        EXPECT_TRUE(sender.send("to the other channel"));
        EXPECT_EQ(other_receiver.try_receive(), "to the other channel");
        break;
    }
    case LastEnd::ReceiverReplacedByAssignment: {
        copy = Sender<std::string> {};
        sender = Sender<std::string> {};
        auto [other_sender, other_receiver] = make_channel<std::string>();
        // The old state still holds the queued message, which is destroyed along with it.
        receiver = std::move(other_receiver);
        EXPECT_TRUE(other_sender.send("to the new receiver"));
        EXPECT_EQ(receiver.try_receive(), "to the new receiver");
        break;
    }
    case LastEnd::SenderOnAnotherThread: {
        std::thread owner([moved = std::move(copy)]() mutable {
            // The sleep gives the main thread time to drop its sender and the receiver, so that
            // the send is refused and this thread's handle is the last.
            std::this_thread::sleep_for(5ms);
            EXPECT_FALSE(moved.send("late"));
            moved = Sender<std::string> {};
        });
        sender = Sender<std::string> {};
        receiver = Receiver<std::string> {};
        owner.join();
        break;
    }
    case LastEnd::ReceiverOnAnotherThread: {
        std::thread owner([moved = std::move(receiver)]() mutable {
            // The first pass takes the queued message. After that the time-out brings the loop
            // back to closed(), which turns true once the main thread has dropped both senders.
            while (!moved.closed())
                (void)moved.receive_for(10ms);
            moved = Receiver<std::string> {};
        });
        copy = Sender<std::string> {};
        sender = Sender<std::string> {};
        owner.join();
        break;
    }
    }
}

} // namespace

TEST(Channel, WhicheverEndGoesLastFreesTheStateAfterUnlocking)
{
    const TeardownCase cases[] = {
        { "the sender", LastEnd::Sender },
        { "the receiver", LastEnd::Receiver },
        { "a sender replaced by assignment", LastEnd::SenderReplacedByAssignment },
        { "a receiver replaced by assignment", LastEnd::ReceiverReplacedByAssignment },
        { "a sender on another thread", LastEnd::SenderOnAnotherThread },
        { "a receiver on another thread", LastEnd::ReceiverOnAnotherThread },
    };
    for (const auto& c : cases) {
        // The checks sit in tear_down, shared by all the cases, so the trace is what names the one
        // that failed.
        SCOPED_TRACE(c.what);
        tear_down(c.last);
    }
}

// Both conditions are needed: one sender left keeps the channel open, and so does one message left
// after the last sender. A wait on a closed, empty channel gives nullopt.
TEST(Channel, ClosesForTheReceiverOnlyWhenEverySenderIsGoneAndItIsEmpty)
{
    auto [sender, receiver] = make_channel<int>();
    Sender<int> second = sender;
    ASSERT_TRUE(sender.send(1));
    sender = Sender<int> {};
    EXPECT_FALSE(receiver.closed());
    second = Sender<int> {};
    EXPECT_FALSE(receiver.closed());
    EXPECT_EQ(receiver.receive_for(0ms), 1);
    EXPECT_TRUE(receiver.closed());
    EXPECT_EQ(receiver.receive_for(10ms), std::nullopt);
}

TEST(Channel, AFullQueueOverflowsDropsWhatItHoldsAndRefusesMore)
{
    auto [sender, receiver] = make_channel<int>(3);
    int notified = 0;
    receiver.set_notify([&notified] { ++notified; });
    for (int value = 0; value < 3; ++value)
        ASSERT_TRUE(sender.send(value));
    EXPECT_FALSE(receiver.overflowed());
    EXPECT_EQ(receiver.size(), 3u);
    // The queue holds 0, 1 and 2, so this fourth send overflows it. The three accepted sends and
    // the overflow make the four notifications.
    EXPECT_FALSE(sender.send(3));
    // The receiver is woken to see it, and nothing queued comes through any more.
    EXPECT_EQ(notified, 4);
    EXPECT_TRUE(receiver.overflowed());
    EXPECT_EQ(receiver.size(), 0u);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    // The queue is empty again, yet the send is refused: overflow is final and does not end when
    // there is space.
    EXPECT_FALSE(sender.send(4));
    EXPECT_EQ(receiver.size(), 0u);

    // Taking makes room before the capacity is reached.
    auto [other_sender, other_receiver] = make_channel<int>(1);
    ASSERT_TRUE(other_sender.send(1));
    EXPECT_EQ(other_receiver.try_receive(), 1);
    EXPECT_TRUE(other_sender.send(2));
    EXPECT_FALSE(other_receiver.overflowed());
}

// when_room(n, resume) answers true when fewer than n messages wait, and then does not keep the
// callback. Otherwise it keeps the callback, one at a time, and calls it once when the count falls
// below n.
TEST(Channel, ASenderIsCalledBackOnceThereIsRoom)
{
    auto [sender, receiver] = make_channel<int>();
    ASSERT_TRUE(sender.send(1));
    ASSERT_TRUE(sender.send(2));
    ASSERT_TRUE(sender.send(3));
    int resumed = 0;
    EXPECT_TRUE(sender.when_room(4, [&] { ++resumed; })) << "three wait, fewer than four";
    EXPECT_FALSE(sender.when_room(3, [&] { ++resumed; }));
    EXPECT_FALSE(sender.when_room(2, [&] { ++resumed; })) << "replaces the first resume";
    // Two messages are left. The replaced callback, with its limit of 3, would have run here; the
    // one that took its place needs fewer than 2 and runs after the next take.
    EXPECT_EQ(receiver.try_receive(), 1);
    EXPECT_EQ(resumed, 0) << "two still wait";
    EXPECT_EQ(receiver.try_receive(), 2);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(receiver.try_receive(), 3);
    EXPECT_EQ(resumed, 1) << "called once";

    // A withdrawn resume is never called; a receiver that goes calls the one left.
    ASSERT_TRUE(sender.send(4));
    // The callbacks add different amounts so that the total tells which of them ran: 1 from before
    // and 100 from the receiver going make 101, without the withdrawn 10.
    EXPECT_FALSE(sender.when_room(1, [&] { resumed += 10; }));
    sender.forget_room();
    EXPECT_EQ(receiver.try_receive(), 4);
    EXPECT_EQ(resumed, 1);
    ASSERT_TRUE(sender.send(5));
    EXPECT_FALSE(sender.when_room(1, [&] { resumed += 100; }));
    receiver = Receiver<int> {};
    EXPECT_EQ(resumed, 101);
    EXPECT_TRUE(sender.when_room(1, [&] { resumed += 1000; })) << "the sender finds out by sending";
    EXPECT_FALSE(sender.send(6));
}
