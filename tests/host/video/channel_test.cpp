// The video writer's links between its threads: a full channel holds its producer until the
// consumer takes an item, an empty one its consumer until an item comes; Close lets what is left
// through and then ends the stream; Abort releases both sides at once. A pool of buffers going
// round a channel bounds the bytes in flight to its buffers, however far the producer runs
// ahead. Each waiting side is seen to wait by the other side's items, never by the clock.
#include "host/video/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

using host::Channel;

// A producer of `count` items into a channel, on its own thread; `pushed` counts those that
// went in.
struct Producer {
    Channel<int>& channel;
    std::atomic<int> pushed{0};
    std::thread thread;
    Producer(Channel<int>& c, int count) : channel(c) {
        thread = std::thread([this, count] {
            for (int i = 0; i < count; ++i) {
                if (!channel.Push(i)) return;
                ++pushed;
            }
        });
    }
    ~Producer() { thread.join(); }
};

TEST(Channel, AFullChannelHoldsItsProducerUntilAnItemIsTaken) {
    Channel<int> channel(3);
    Producer producer(channel, 6);
    // The consumer takes the items in order; each one it takes lets one more in, so the
    // producer never has more than the capacity ahead of it.
    for (int i = 0; i < 6; ++i) {
        const std::optional<int> item = channel.Pop();
        ASSERT_TRUE(item);
        EXPECT_EQ(*item, i);
        EXPECT_LE(producer.pushed.load(), i + 1 + 3);
    }
    channel.Close();
}

TEST(Channel, AnEmptyChannelHoldsItsConsumerUntilAnItemComes) {
    Channel<int> channel(2);
    std::promise<void> started;
    auto popped = std::async(std::launch::async, [&] {
        started.set_value();
        return channel.Pop();
    });
    started.get_future().wait();
    EXPECT_TRUE(channel.Push(7));
    const std::optional<int> item = popped.get();
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, 7);
}

TEST(Channel, CloseLetsWhatIsLeftThroughThenEndsTheStream) {
    Channel<int> channel(4);
    ASSERT_TRUE(channel.Push(1));
    ASSERT_TRUE(channel.Push(2));
    channel.Close();
    EXPECT_FALSE(channel.Push(3));  // nothing goes in after the end
    EXPECT_EQ(channel.Pop(), std::optional<int>(1));
    EXPECT_EQ(channel.Pop(), std::optional<int>(2));
    EXPECT_EQ(channel.Pop(), std::nullopt);
    EXPECT_FALSE(channel.Aborted());
}

TEST(Channel, AbortReleasesBothSidesAtOnceAndDropsWhatIsLeft) {
    // A producer held by a full channel.
    Channel<int> full(1);
    ASSERT_TRUE(full.Push(1));
    auto pushed = std::async(std::launch::async, [&] { return full.Push(2); });
    full.Abort();
    EXPECT_FALSE(pushed.get());
    EXPECT_EQ(full.Pop(), std::nullopt);  // the item left is not handed out
    EXPECT_TRUE(full.Aborted());
}

// A consumer waiting on an empty channel sees the end, whichever way it comes.
TEST(Channel, CloseAndAbortReleaseAWaitingConsumer) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort" : "Close");
        Channel<int> empty(1);
        auto popped = std::async(std::launch::async, [&] { return empty.Pop(); });
        if (abort) {
            empty.Abort();
        } else {
            empty.Close();
        }
        EXPECT_EQ(popped.get(), std::nullopt);
    }
}

// The writer's pictures go round as its canvases do: a pool of N buffers in a channel, filled
// once; a stage takes one for each frame and hands it on, the last stage gives it back. However
// many frames the producer has, the buffers in flight are at most N, so the bytes held are at
// most N times a buffer's size.
TEST(Channel, APoolOfBuffersBoundsTheBytesInFlight) {
    constexpr size_t kBuffers = 3;
    constexpr size_t kBufferBytes = 1 << 16;
    constexpr int kFrames = 200;
    std::vector<std::vector<uint8_t>> buffers(kBuffers, std::vector<uint8_t>(kBufferBytes));
    Channel<std::vector<uint8_t>*> pool(kBuffers);
    for (auto& buffer : buffers) ASSERT_TRUE(pool.Push(&buffer));
    Channel<std::vector<uint8_t>*> filled(16);  // longer than the pool: the pool is the bound

    std::atomic<int> out{0};  // buffers taken from the pool and not yet given back
    std::atomic<int> most_out{0};
    std::thread producer([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            const std::optional<std::vector<uint8_t>*> buffer = pool.Pop();
            if (!buffer) return;
            const int now = ++out;
            int most = most_out.load();
            while (now > most && !most_out.compare_exchange_weak(most, now)) {
            }
            (**buffer)[0] = static_cast<uint8_t>(frame);
            filled.Push(*buffer);
        }
        filled.Close();
    });
    int frames = 0;
    while (const std::optional<std::vector<uint8_t>*> buffer = filled.Pop()) {
        EXPECT_EQ((**buffer)[0], static_cast<uint8_t>(frames));
        ++frames;
        --out;
        ASSERT_TRUE(pool.Push(*buffer));
    }
    producer.join();
    EXPECT_EQ(frames, kFrames);
    EXPECT_LE(static_cast<size_t>(most_out.load()), kBuffers);
}

}  // namespace
