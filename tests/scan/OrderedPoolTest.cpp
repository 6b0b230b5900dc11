// The ordered pool on real threads: results come back in submission order whatever order the
// tasks end in, the look-ahead stays within its bounds in items and in bytes while the oldest
// item is held, a stop ends the hand-back at once (handing what it leaves to a salvage when there
// is one), and a task's exception reaches the submitting thread in its turn. Tasks are held and
// released on conditions, never on time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "scan/OrderedPool.h"

namespace tessarine {
namespace {

struct Numbered {
  size_t index = 0;
  size_t bytes = 0;
  bool whole = true;  // false: cut short by a stop
  size_t Bytes() const { return bytes; }
};

// A latch that tasks wait on until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts and lets a thread wait until the count reaches a value.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

TEST(OrderedPool, HandsBackInSubmissionOrderWhateverOrderTasksEndIn) {
  struct Case {
    unsigned threads;
    size_t maxItems;
  };
  // No thread (inline), one, a few, more threads than the window holds.
  const Case cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 16}, {8, 5}, {8, 64}};
  std::mt19937 random(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.maxItems << " items");
    constexpr size_t kTasks = 500;
    std::vector<unsigned> spins(kTasks);
    for (auto& spin : spins) spin = random() % 20000;
    std::vector<size_t> handed;
    OrderedPoolLimits limits;
    limits.threads = c.threads;
    limits.maxItems = c.maxItems;
    OrderedPool<Numbered> pool(limits, [&](Numbered& result) {
      handed.push_back(result.index);
      return true;
    });
    for (size_t i = 0; i < kTasks; ++i) {
      ASSERT_TRUE(pool.Submit([i, spin = spins[i]](Numbered& result) {
        // Uneven work, so that later tasks often end first.
        volatile unsigned sink = 0;
        for (unsigned k = 0; k < spin; ++k) sink = sink + k;
        result.index = i;
      }));
    }
    ASSERT_TRUE(pool.Finish());
    std::vector<size_t> expected(kTasks);
    for (size_t i = 0; i < kTasks; ++i) expected[i] = i;
    EXPECT_EQ(handed, expected);
  }
}

TEST(OrderedPool, TasksThatEndInReverseOrderComeBackInOrder) {
  constexpr size_t kTasks = 4;
  Gate ended[kTasks];
  std::vector<size_t> handed;
  OrderedPoolLimits limits;
  limits.threads = kTasks;
  limits.maxItems = kTasks;
  OrderedPool<Numbered> pool(limits, [&](Numbered& result) {
    handed.push_back(result.index);
    return true;
  });
  for (size_t i = 0; i < kTasks; ++i) {
    pool.Submit([i, &ended](Numbered& result) {
      // Each waits for the one after it: the last ends first, the first last.
      if (i + 1 < kTasks) ended[i + 1].Wait();
      result.index = i;
      ended[i].Open();
    });
  }
  ASSERT_TRUE(pool.Finish());
  EXPECT_EQ(handed, (std::vector<size_t>{0, 1, 2, 3}));
}

// The oldest item is held until the look-ahead is full; every task that starts after that must
// have waited for it. A pool that looked further ahead would start one before the release.
TEST(OrderedPool, ASlowFirstItemHoldsTheLookAheadWithinItsBounds) {
  struct Case {
    const char* what;
    unsigned threads;
    size_t maxItems;
    size_t maxWaitingBytes;
    size_t bytesPerResult;
    size_t fullAfter;  // results done behind the held one once the look-ahead is full
    size_t lastEarly;  // the last task that may start while the first one is held
  };
  const Case cases[] = {
      {"items", 8, 6, size_t(1) << 30, 1, 5, 5},
      {"bytes", 2, 1000, 300, 100, 3, 3},
      // Five threads start five tasks at once; two done is still under the bound, so each of
      // the first two to end may start one more before the third ends.
      {"bytes, many threads", 6, 1000, 250, 100, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate first;
    Counter doneBehind;
    std::atomic<size_t> startedEarly{0};
    std::atomic<long> waiting{0};
    std::atomic<long> mostWaiting{0};
    OrderedPoolLimits limits;
    limits.threads = c.threads;
    limits.maxItems = c.maxItems;
    limits.maxWaitingBytes = c.maxWaitingBytes;
    size_t handed = 0;
    OrderedPool<Numbered> pool(limits, [&](Numbered& result) {
      EXPECT_EQ(result.index, handed++);
      waiting -= static_cast<long>(result.bytes);
      return true;
    });
    std::thread opener([&] {
      doneBehind.WaitFor(c.fullAfter);
      first.Open();
    });
    constexpr size_t kTasks = 60;
    for (size_t i = 0; i < kTasks; ++i) {
      pool.Submit([&, i](Numbered& result) {
        if (i == 0) first.Wait();
        if (i > c.lastEarly && !first.IsOpen()) ++startedEarly;
        result.index = i;
        result.bytes = c.bytesPerResult;
        const long now = waiting += static_cast<long>(c.bytesPerResult);
        long most = mostWaiting;
        while (now > most && !mostWaiting.compare_exchange_weak(most, now)) {
        }
        if (i > 0) doneBehind.Add();
      });
    }
    EXPECT_TRUE(pool.Finish());
    opener.join();
    EXPECT_EQ(handed, kTasks);
    EXPECT_EQ(startedEarly, 0u);
    // Done and waiting: at most the bound, plus what the threads had under way when it was hit.
    EXPECT_LE(
        static_cast<size_t>(mostWaiting.load()),
        std::min(c.maxItems * c.bytesPerResult, c.maxWaitingBytes + c.threads * c.bytesPerResult));
  }
}

TEST(OrderedPool, AStopEndsTheHandBackAndTheRestNeverRuns) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> stop{false};
    std::atomic<size_t> ran{0};
    std::vector<size_t> handed;
    OrderedPoolLimits limits;
    limits.threads = threads;
    limits.maxItems = 4;
    OrderedPool<Numbered> pool(
        limits,
        [&](Numbered& result) {
          handed.push_back(result.index);
          if (result.index == 10) stop = true;  // as a click on Stop during the hand-back
          return true;
        },
        [&] { return stop.load(); });
    size_t submitted = 0;
    while (submitted < 100 && pool.Submit([&, i = submitted](Numbered& result) {
      ++ran;
      result.index = i;
    })) {
      ++submitted;
    }
    EXPECT_FALSE(pool.Finish());
    std::vector<size_t> expected(11);
    for (size_t i = 0; i <= 10; ++i) expected[i] = i;
    EXPECT_EQ(handed, expected);
    // The submitter learnt of the stop within the look-ahead, and nothing far past it ran.
    EXPECT_LE(submitted, 10 + limits.maxItems);
    EXPECT_LE(ran.load(), 11 + limits.maxItems);
  }
}

TEST(OrderedPool, AStopIsSeenWhileTheOldestItemStillRuns) {
  Gate first;
  std::atomic<bool> stop{false};
  size_t handed = 0;
  OrderedPoolLimits limits;
  limits.threads = 2;
  limits.maxItems = 3;
  auto pool = std::make_unique<OrderedPool<Numbered>>(
      limits,
      [&](Numbered&) {
        ++handed;
        return true;
      },
      [&] { return stop.load(); });
  std::thread stopper([&] {
    // Stops only once the first task holds its thread, as a user would during a slow file.
    first.Wait();
    stop = true;
  });
  Gate firstRunning;
  pool->Submit([&](Numbered&) {
    firstRunning.Open();
    // Runs until the stop is set, as an extraction that reads the stop flags does.
    while (!stop) std::this_thread::yield();
  });
  firstRunning.Wait();
  first.Open();
  bool submitted = true;
  for (int i = 0; i < 10 && submitted; ++i) submitted = pool->Submit([](Numbered&) {});
  EXPECT_FALSE(submitted && pool->Finish());
  pool.reset();  // joins every thread
  stopper.join();
  EXPECT_EQ(handed, 0u);
}

// A stop seen while the oldest item runs: with a Salvage, what was done before it is handed
// back, then that item's own result once its task has ended; nothing behind it, even done.
TEST(OrderedPool, AStopSalvagesTheOldestRunningItemAndNothingBehindIt) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> stop{false};
    std::vector<size_t> handed;
    std::vector<size_t> salvaged;
    OrderedPoolLimits limits;
    limits.threads = threads;
    limits.maxItems = 8;
    Gate running;
    std::thread stopper([&] {
      running.Wait();
      stop = true;
    });
    {
      OrderedPool<Numbered> pool(
          limits,
          [&](Numbered& result) {
            handed.push_back(result.index);
            return true;
          },
          [&] { return stop.load(); },
          [&](Numbered& result) {
            salvaged.push_back(result.index);
            return result.whole;
          });
      for (size_t i = 0; i < 20; ++i) {
        const bool more = pool.Submit([&, i](Numbered& result) {
          result.index = i;
          if (i != 1) return;
          running.Open();
          // Runs until the stop is set, then keeps what it did, as an extraction does.
          while (!stop) std::this_thread::yield();
          result.whole = false;
        });
        if (!more) break;
      }
      EXPECT_FALSE(pool.Finish());
    }
    stopper.join();
    std::vector<size_t> all = handed;
    all.insert(all.end(), salvaged.begin(), salvaged.end());
    EXPECT_EQ(all, (std::vector<size_t>{0, 1}));
    ASSERT_FALSE(salvaged.empty());
    EXPECT_EQ(salvaged.back(), 1u);
  }
}

TEST(OrderedPool, ATasksExceptionReachesTheSubmitterInItsTurn) {
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<size_t> handed;
    OrderedPoolLimits limits;
    limits.threads = threads;
    limits.maxItems = 8;
    bool thrown = false;
    try {
      OrderedPool<Numbered> pool(limits, [&](Numbered& result) {
        handed.push_back(result.index);
        return true;
      });
      for (size_t i = 0; i < 50; ++i) {
        pool.Submit([i](Numbered& result) {
          if (i == 5) throw std::runtime_error("task five");
          result.index = i;
        });
      }
      pool.Finish();
    } catch (const std::runtime_error& error) {
      thrown = true;
      EXPECT_STREQ(error.what(), "task five");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(handed, (std::vector<size_t>{0, 1, 2, 3, 4}));
  }
}

}  // namespace
}  // namespace tessarine
