// The folder scan on several threads against the same scan on one: the same addresses in the
// same order, with the same first spellings and the same occurrences queued, over trees made to
// upset the order (a huge file first and many tiny ones after it, folders of one file, files
// that vanish or shrink while the walk runs); stop requests at random points; closing while
// files are being read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "scan/FolderWorkers.h"
#include "tests/folder/PoolTestSupport.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::Lines;
using testing::Outcome;
using testing::TempDir;

class FolderPoolTest : public testing::FolderTreeTest {};

// A text of about `bytes` bytes: words, with an address from `pool` now and then, each in a
// random letter case so that which spelling comes first matters.
std::string Text(std::mt19937& random, size_t bytes, const std::vector<std::string>& pool) {
  std::string text;
  while (text.size() < bytes) {
    if (random() % 8 == 0) {
      std::string address = pool[random() % pool.size()];
      for (char& c : address) {
        if (random() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      text += address;
    } else {
      text += "some plain words of text";
    }
    text += random() % 10 == 0 ? "\r\n" : " ";
  }
  return text;
}

std::vector<std::string> AddressPool(size_t n) {
  std::vector<std::string> pool;
  for (size_t i = 0; i < n; ++i) pool.push_back("user" + std::to_string(i) + "@host.example.com");
  return pool;
}

TEST_F(FolderPoolTest, EveryThreadCountGivesWhatOneThreadGives) {
  struct Tree {
    const char* name;
    std::function<void(FolderPoolTest&, std::mt19937&)> make;
  };
  const std::vector<std::string> pool = AddressPool(400);
  const Tree trees[] = {
      {"a huge file first, then many tiny ones",
       [&](FolderPoolTest& t, std::mt19937& random) {
         t.Put("a-huge.txt", Text(random, size_t(12) << 20, pool));
         for (int i = 0; i < 300; ++i) {
           char name[32];
           std::snprintf(name, sizeof name, "b-%04d.txt", i);
           t.Put(name, Text(random, 1 + random() % 200, pool));
         }
       }},
      {"folders of one file each, some deep",
       [&](FolderPoolTest& t, std::mt19937& random) {
         for (int i = 0; i < 120; ++i) {
           std::string folder = "f" + std::to_string(i);
           for (unsigned depth = random() % 4; depth > 0; --depth) folder += "/d";
           t.Put(folder + "/x.txt", Text(random, 1 + random() % 3000, pool));
         }
       }},
      {"mixed sizes, empty files, zero bytes, signed texts",
       [&](FolderPoolTest& t, std::mt19937& random) {
         for (int i = 0; i < 80; ++i) {
           const std::string name = "m" + std::to_string(i) + ".txt";
           switch (random() % 5) {
             case 0:
               t.Put(name, "");
               break;
             case 1:
               t.Put(name, Text(random, 100, pool) + std::string(1, '\0') + pool[i]);
               break;
             case 2:
               t.Put(name, "\xEF\xBB\xBF" + Text(random, 5000, pool));
               break;
             default:
               t.Put(name, Text(random, random() % 400000, pool));
               break;
           }
         }
       }},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    std::mt19937 random(2026);
    tree.make(*this, random);
    const Outcome one = Scan(1);
    ASSERT_FALSE(one.lines.empty());
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(Scan(threads) == one);
    }
  }
}

TEST_F(FolderPoolTest, FilesThatVanishOrShrinkDuringTheWalkGiveWhatOneThreadGives) {
  const std::vector<std::string> pool = AddressPool(50);
  const std::string root = dir.path();
  // Runs on the walking thread as it reaches each file: the same files change at the same
  // points of the walk whatever the number of threads.
  auto observer = [&root](const std::string& path) {
    if (path == root + "/f110.txt") {
      ::unlink((root + "/f111.txt").c_str());
      ::unlink((root + "/f140.txt").c_str());
      ASSERT_EQ(::truncate((root + "/f120.txt").c_str(), 100), 0);
    }
    if (path == root + "/f150.txt") std::filesystem::remove_all(root + "/sub");
  };
  auto scanWhileChanging = [&](unsigned threads) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::mt19937 again(7);
    for (int i = 0; i < 60; ++i) {
      Put("f" + std::to_string(100 + i) + ".txt", Text(again, 2000, pool));
    }
    Put("sub/inner.txt", "inner@example.com");
    FolderScanOptions options = Options(threads);
    options.fileReached = observer;
    AddressList list;
    ScanFolderTree(options, list);
    return list.lines();
  };
  const Lines one = scanWhileChanging(1);
  EXPECT_EQ(std::count(one.begin(), one.end(), "inner@example.com"), 0);
  for (unsigned threads : {2u, 4u}) EXPECT_EQ(scanWhileChanging(threads), one);
}

TEST_F(FolderPoolTest, AStopAtAnyPointHandsOverNothingAfterIt) {
  const std::vector<std::string> pool = AddressPool(3000);
  std::mt19937 random(99);
  Put("a-big.txt", Text(random, size_t(3) << 20, pool));
  for (int i = 0; i < 150; ++i) Put("s/" + std::to_string(i) + ".txt", Text(random, 3000, pool));
  AddressList all;
  ScanFolderTree(Options(1), all);
  const Lines full = all.lines();
  ASSERT_GT(full.size(), 1000u);
  ExpectAStopAtAnyPointHandsOverNothingAfterIt(full, 12, random);
}

TEST_F(FolderPoolTest, AStopFromAnotherThreadLeavesABeginningOfTheResult) {
  const std::vector<std::string> pool = AddressPool(2000);
  std::mt19937 random(5);
  for (int i = 0; i < 40; ++i) Put(std::to_string(i) + ".txt", Text(random, 200000, pool));
  AddressList all;
  ScanFolderTree(Options(1), all);
  const Lines full = all.lines();
  ExpectAStopFromAnotherThreadLeavesABeginning(full, 8, random, 3);
}

TEST_F(FolderPoolTest, ClosingWhileFilesAreReadEndsEveryThread) {
  const std::vector<std::string> pool = AddressPool(500);
  std::mt19937 random(3);
  for (int i = 0; i < 4; ++i) Put("big" + std::to_string(i) + ".txt", Text(random, 8 << 20, pool));
  Put("small.txt", "small@example.com");
  // Closes the window as the n-th address arrives: the big files after the one handed over are
  // then being read by the workers.
  class ClosingQueue : public FolderScanSink {
   public:
    ClosingQueue(std::atomic<bool>& closing, size_t closeAt)
        : closing_(closing), closeAt_(closeAt) {}
    void Append(std::string_view address) override {
      FolderScanSink::Append(address);
      if (++count_ == closeAt_) closing_ = true;
    }

   private:
    std::atomic<bool>& closing_;
    size_t closeAt_;
    size_t count_ = 0;
  };
  FolderScanWorkers workers(folderStopRequest);
  for (size_t closeAt : {1, 300, 499}) {
    SCOPED_TRACE(closeAt);
    auto queue = std::make_shared<ClosingQueue>(closingFlag, closeAt);
    ASSERT_TRUE(workers.Start(Options(4), queue).ok());
    workers.JoinAll();
    EXPECT_TRUE(queue->Finished());
    FolderScanSink::Batch batch;
    queue->TakeAll(batch);
    EXPECT_EQ(batch.size(), closeAt);
    for (size_t i = 0; i < batch.size(); ++i) EXPECT_NE(batch[i], "small@example.com");
    closingFlag = false;
  }
}

}  // namespace
}  // namespace tessarine
