// What the folder pool's tests share, over plain files and over documents alike: a tree written
// under a temporary folder, the scan of it on a number of threads (what the window's queue and
// the command line's list each get), and the checks that a stop, at any point or from another
// thread, leaves a beginning of the full result. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Extract.h"
#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine::testing {

// What a scan gave: every occurrence queued for the window, with the queue's repeat marks, and
// the lines of a sink that makes its own duplicate test, as the command-line program's does.
struct Outcome {
  Lines queued;
  std::vector<bool> repeated;
  Lines lines;
  bool operator==(const Outcome&) const = default;
};

// Sets a stop flag as the n-th address reaches it, as a click on Stop while the window shows
// the addresses; reports every address it is given.
class StoppingSink : public AddressSink {
 public:
  StoppingSink(std::atomic<bool>& flag, size_t stopAt) : flag_(flag), stopAt_(stopAt) {}
  bool Contains(std::string_view address) override { return list_.Contains(address); }
  void Append(std::string_view address) override {
    list_.Append(address);
    if (++count_ == stopAt_) flag_ = true;
  }
  Lines lines() const { return list_.lines(); }

 private:
  AddressList list_;
  std::atomic<bool>& flag_;
  size_t stopAt_;
  size_t count_ = 0;
};

class FolderTreeTest : public EngineTest {
 public:
  void Put(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir.path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    dir.Write(std::filesystem::relative(path, dir.path()).string(), bytes);
  }

 protected:
  explicit FolderTreeTest(bool readDocuments = false) : readDocuments_(readDocuments) {}

  FolderScanOptions Options(unsigned threads) const {
    FolderScanOptions options;
    options.folder = dir.path();
    options.threads = threads;
    options.readDocuments = readDocuments_;
    options.context = Context(&folderStopRequest);
    return options;
  }

  Outcome Scan(unsigned threads) const {
    Outcome outcome;
    FolderScanSink queue;
    ScanFolderTree(Options(threads), queue);
    FolderScanSink::Batch batch;
    queue.TakeAll(batch);
    for (size_t i = 0; i < batch.size(); ++i) {
      outcome.queued.emplace_back(batch[i]);
      outcome.repeated.push_back(batch.Repeated(i));
    }
    AddressList list;
    ScanFolderTree(Options(threads), list);
    outcome.lines = list.lines();
    return outcome;
  }

  // Each round stops one scan on one thread and one on four at a random address, by each of
  // the flags a stop or the window's end sets in turn.
  void ExpectAStopAtAnyPointHandsOverNothingAfterIt(const Lines& full, int rounds,
                                                    std::mt19937& random) const {
    std::atomic<bool>* flags[] = {&folderStopRequest, &stopFlag, &closingFlag};
    for (int round = 0; round < rounds; ++round) {
      std::atomic<bool>& flag = *flags[round % 3];
      const size_t stopAt = 1 + random() % full.size();
      SCOPED_TRACE(::testing::Message() << "round " << round << ", stop at " << stopAt);
      for (unsigned threads : {1u, 4u}) {
        StoppingSink sink(flag, stopAt);
        ScanFolderTree(Options(threads), sink);
        flag = false;
        EXPECT_EQ(sink.lines(), Lines(full.begin(), full.begin() + stopAt));
      }
    }
  }

  // Each round, a second thread requests the stop once a random number of the full result's
  // addresses has arrived, while the tree is scanned on `threads` threads.
  void ExpectAStopFromAnotherThreadLeavesABeginning(const Lines& full, int rounds,
                                                    std::mt19937& random, unsigned threads) const {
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
        sink.changed.wait(lock, [&] { return sink.count >= after || folderStopRequest; });
        folderStopRequest = true;
      });
      ScanFolderTree(Options(threads), sink);
      folderStopRequest = true;  // the stopper's wait ends even when the scan gave fewer
      {
        std::lock_guard<std::mutex> lock(sink.mutex);
        sink.changed.notify_all();
      }
      stopper.join();
      folderStopRequest = false;
      const Lines got = sink.lines();
      ASSERT_LE(got.size(), full.size());
      EXPECT_GE(got.size(), after);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
    }
  }

  TempDir dir;

 private:
  bool readDocuments_;
};

}  // namespace tessarine::testing
