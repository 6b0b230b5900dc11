// The check that a stop requested from another thread, at any point of a folder scan, leaves a
// beginning of the full result: nothing after the stop point, nothing out of order. Shared by
// the pool's tests over plain files and over documents. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "engine/Extract.h"
#include "scan/FolderWalk.h"
#include "tests/support/EngineTest.h"

namespace tessarine::testing {

// For each round, a second thread requests the stop once a random number of the full result's
// addresses has arrived, while scan(sink) runs the folder scan into sink.
template <typename Scan>
void ExpectAStopFromAnotherThreadLeavesABeginning(const Lines& full, int rounds,
                                                  std::mt19937& random, Scan&& scan) {
  // Tells a waiting thread how many addresses have arrived.
  class CountingSink : public AddressList {
   public:
    void Append(std::string_view address) override {
      AddressList::Append(address);
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
      changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;
  };
  for (int round = 0; round < rounds; ++round) {
    const size_t after = random() % full.size();
    SCOPED_TRACE(after);
    CountingSink sink;
    std::thread stopper([&] {
      std::unique_lock<std::mutex> lock(sink.mutex);
      sink.changed.wait(lock, [&] { return sink.count >= after || FolderStopRequest; });
      FolderStopRequest = true;
    });
    scan(sink);
    FolderStopRequest = true;  // the stopper's wait ends even when the scan gave fewer
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      sink.changed.notify_all();
    }
    stopper.join();
    FolderStopRequest = false;
    const Lines got = sink.lines();
    ASSERT_LE(got.size(), full.size());
    EXPECT_GE(got.size(), after);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
  }
}

}  // namespace tessarine::testing
