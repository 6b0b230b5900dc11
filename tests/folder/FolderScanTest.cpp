// The folder walk on real trees in temporary folders: its order, the mask, the size limit,
// hidden and system entries, links, stop requests, trees that change or go very deep while
// they are walked; the hand-over queue between two real threads; the worker's lifetime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "scan/FolderWorkers.h"
#include "tests/folder/DeepTree.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/WalkHold.h"

namespace tessarine {
namespace {

using testing::DeepTree;
using testing::Lines;
using testing::OpenFileLimit;
using testing::TempDir;
using testing::WalkHold;

// Appends every address queued so far, oldest first, to `lines`.
void TakeInto(FolderScanSink& queue, Lines& lines) {
  FolderScanSink::Batch batch;
  queue.TakeAll(batch);
  for (size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch[i]);
}

class FolderScanTest : public testing::EngineTest {
 protected:
  // Writes the file, with its folders, under the tree's root.
  std::string Put(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir.path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    dir.Write(std::filesystem::relative(path, dir.path()).string(), bytes);
    return path.string();
  }

  FolderScanOptions Options() const {
    FolderScanOptions options;
    options.folder = dir.path();
    options.context = Context(&folderStopRequest);
    return options;
  }

  // Every address the walk queues, in queue order: the queue makes no duplicate test.
  static Lines Walk(const FolderScanOptions& options) {
    FolderScanSink queue;
    ScanFolderTree(options, queue);
    Lines found;
    TakeInto(queue, found);
    return found;
  }

  // The paths the walk hands to the file scan, in order (whether or not they are then read).
  static Lines PathsChecked(FolderScanOptions options) {
    Lines paths;
    options.fileReached = [&paths](const std::string& path) { paths.push_back(path); };
    Walk(options);
    return paths;
  }

  TempDir dir;
};

TEST_F(FolderScanTest, WalksEachFoldersFilesFirstThenItsSubFoldersDepthFirstInNameOrder) {
  Put("b.txt", "b@root.com");
  Put("A.txt", "a@root.com A@ROOT.com");
  Put("Sub0/z.txt", "z@sub0.com");
  Put("sub1/m.txt", "m@sub1.com");
  Put("sub1/deep/d.txt", "d@deep.com");
  Put("sub1/a.txt", "a@sub1.com");
  Put("c", "c@root.com");
  // Every occurrence is queued: the duplicate test belongs to the consumer.
  EXPECT_EQ(Walk(Options()), (Lines{"a@root.com", "A@ROOT.com", "b@root.com", "c@root.com",
                                    "z@sub0.com", "a@sub1.com", "m@sub1.com", "d@deep.com"}));
}

TEST_F(FolderScanTest, TrailingSeparatorsNeverDoubleInFilePaths) {
  Put("one.txt", "one@example.com");
  Put("sub/two.txt", "two@example.com");
  for (const char* suffix : {"", "/", "//"}) {
    FolderScanOptions options = Options();
    options.folder += suffix;
    EXPECT_EQ(PathsChecked(options), (Lines{dir / "one.txt", dir / "sub/two.txt"}))
        << "folder " << options.folder;
  }
}

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(FileMask, MatchesAsTheFileSearchDoes) {
  const MaskCase cases[] = {
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*.*", "a.b.c", true},
      {"*", "anything at all", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", "NOTES.TXT", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"*.txt", "txt", false},
      {"*.txt", ".txt", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"?.txt", ".txt", false},
      {"a?c", "a\u00e9c", true},  // "?" is one character, even when it takes two bytes
      {"a??c", "a\u00e9c", false},
      {"*\xC3\xA9", "caf\xC3\xA9", true},
      {"*\xC3\xA9", "caf\xC3\x89", false},  // only ASCII letters ignore case
      {"", "a", false},
      {"", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*a", "bbbba", true},
      {"**", "x", true},
      {"data.*", "data.csv", true},
      {"data.*", "data", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileMaskMatches(c.name, c.mask), c.matches) << c.mask << " on " << c.name;
  }
}

TEST(FileMask, PathologicalMaskStaysLinear) {
  // Exponential backtracking would not finish; the matcher does name length times mask length.
  const std::string name(20000, 'a');
  std::string mask;
  for (int i = 0; i < 200; ++i) mask += "*a";
  EXPECT_FALSE(FileMaskMatches(name, mask + "b"));
  EXPECT_TRUE(FileMaskMatches(name, mask));
}

TEST_F(FolderScanTest, MaskSelectsFilesInEveryFolderWhileAllSubFoldersAreEntered) {
  Put("a.txt", "a@example.com");
  Put("a.log", "log@example.com");
  Put("sub.dat/b.TXT", "b@example.com");
  Put("sub.dat/b.log", "log2@example.com");
  Put("sub.dat/deeper/c.txt", "c@example.com");
  struct {
    const char* mask;
    Lines found;
  } cases[] = {
      {"*.txt", {"a@example.com", "b@example.com", "c@example.com"}},
      {"*.log", {"log@example.com", "log2@example.com"}},
      {"", {}},
      {"b.*", {"log2@example.com", "b@example.com"}},
  };
  for (const auto& c : cases) {
    FolderScanOptions options = Options();
    options.mask = c.mask;
    EXPECT_EQ(Walk(options), c.found) << "mask '" << c.mask << "'";
  }
}

TEST_F(FolderScanTest, RecursionOffScansOnlyTheFolderItself) {
  Put("top.txt", "top@example.com");
  Put("sub/inner.txt", "inner@example.com");
  FolderScanOptions options = Options();
  options.recursive = false;
  EXPECT_EQ(Walk(options), Lines{"top@example.com"});
}

TEST_F(FolderScanTest, SizeLimitKeepsAFileOfExactlyTheLimitAndSkipsOneByteMore) {
  const auto padded = [](const std::string& address, size_t size) {
    return address + std::string(size - address.size(), ' ');
  };
  Put("exact.txt", padded("exact@example.com", kMebibyte));
  Put("over.txt", padded("over@example.com", kMebibyte + 1));
  FolderScanOptions options = Options();
  options.sizeLimitBytes = kMebibyte;
  EXPECT_EQ(Walk(options), Lines{"exact@example.com"});
  options.skipBigFiles = false;
  EXPECT_EQ(Walk(options), (Lines{"exact@example.com", "over@example.com"}));
}

TEST_F(FolderScanTest, LimitsBeyondFourGibibytesDoNotWrapAround) {
  Put("small.txt", "small@example.com");
  // A sparse file: its size is 4 GiB and one byte, its blocks almost none.
  const std::string huge = Put("huge.txt", "huge@example.com");
  ASSERT_EQ(::truncate(huge.c_str(), (off_t{4096} * kMebibyte) + 1), 0);
  FolderScanOptions options = Options();
  options.sizeLimitBytes = uint64_t{4096} * kMebibyte;
  EXPECT_EQ(Walk(options), Lines{"small@example.com"});
}

// Records which names in one folder are opened while it lives (inotify sees every open).
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~OpenWatch() { ::close(fd_); }
  Lines Opened() {
    Lines names;
    alignas(inotify_event) char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

TEST_F(FolderScanTest, HiddenAndSystemEntries) {
  Put("plain.txt", "plain@example.com");
  Put(".hidden.txt", "hidden@example.com");
  Put(".hiddendir/inside.txt", "inside-hidden-folder@example.com");
  Put("visible/.dotfile", "dotfile@example.com");
  Put("empty.txt", "");
  dir.MakeFifo("fifo");
  dir.MakeSymlink("zero-device", "/dev/zero");  // endless if it were ever read
  dir.MakeSymlink("fifo-link.txt", dir / "fifo");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "socket";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct {
    bool skipHidden, skipSystem;
    Lines found;
  } cases[] = {
      {true, true, {"plain@example.com"}},
      {true, false, {"plain@example.com"}},
      {false, true, {"hidden@example.com", "plain@example.com", "dotfile@example.com"}},
      {false, false, {"hidden@example.com", "plain@example.com", "dotfile@example.com"}},
  };
  for (const auto& c : cases) {
    OpenWatch watch(dir.path());
    FolderScanOptions options = Options();
    options.skipHidden = c.skipHidden;
    options.skipSystem = c.skipSystem;
    EXPECT_EQ(Walk(options), c.found) << "hidden " << c.skipHidden << " system " << c.skipSystem;
    // Neither the FIFO (through its own name or a link), the empty file nor the device is opened.
    Lines opened = watch.Opened();
    std::sort(opened.begin(), opened.end());
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    Lines expected = {"plain.txt", "visible"};
    if (!c.skipHidden) expected.insert(expected.begin(), ".hidden.txt");
    EXPECT_EQ(opened, expected);
  }
  ::close(sock);
}

TEST_F(FolderScanTest, LinksToFilesAreFollowedLinksToFoldersNever) {
  Put("real/file.txt", "real@example.com");
  Put("elsewhere/outside.txt", "outside@example.com");
  const std::string tree = dir.MakeFolder("tree");
  dir.MakeSymlink("tree/file-link.txt", dir / "real/file.txt");
  dir.MakeSymlink("tree/folder-link", dir / "elsewhere");
  dir.MakeSymlink("tree/loop", tree);
  dir.MakeSymlink("tree/up", "..");
  dir.MakeSymlink("tree/dangling", dir / "missing");
  dir.MakeSymlink("tree/cycle-a", dir / "tree/cycle-b");
  dir.MakeSymlink("tree/cycle-b", dir / "tree/cycle-a");
  FolderScanOptions options = Options();
  options.folder = tree;
  EXPECT_EQ(Walk(options), Lines{"real@example.com"});
  // The chosen folder may itself be a link: it leads to a folder, so it is walked.
  options.folder = dir / "tree/folder-link";
  EXPECT_EQ(Walk(options), Lines{"outside@example.com"});
}

TEST_F(FolderScanTest, StopRequestsEndTheWholeWalkAtTheNextCheck) {
  Put("1.txt", "first@example.com second@example.com");
  Put("2.txt", "third@example.com");
  Put("sub/3.txt", "fourth@example.com");
  // Set as the first address is handed over, as a click on Stop would be.
  class StoppingSink : public AddressSink {
   public:
    explicit StoppingSink(std::atomic<bool>& flag) : flag_(flag) {}
    bool Contains(std::string_view) override { return false; }
    void Append(std::string_view address) override {
      found.emplace_back(address);
      flag_ = true;
    }
    Lines found;

   private:
    std::atomic<bool>& flag_;
  };
  for (std::atomic<bool>* flag : {&folderStopRequest, &stopFlag, &closingFlag}) {
    StoppingSink sink(*flag);
    ScanFolderTree(Options(), sink);
    EXPECT_EQ(sink.found, Lines{"first@example.com"});
    // Already set when the walk starts: not one file is looked at.
    EXPECT_EQ(PathsChecked(Options()), Lines{});
    EXPECT_EQ(Walk(Options()), Lines{});
    *flag = false;
  }
}

TEST_F(FolderScanTest, FilesAndFoldersThatChangeDuringTheWalkGiveWhatIsLeft) {
  const std::string shrinks = Put("a-shrinks.txt", "kept@example.com lost@example.com");
  const std::string vanishes = Put("b-vanishes.txt", "vanished@example.com");
  Put("c-stays.txt", "stays@example.com");
  Put("d-folder-vanishes/inner.txt", "inner@example.com");
  Put("e-folder-stays/inner.txt", "other@example.com");
  const std::string root = dir.path();
  FolderScanOptions options = Options();
  // Runs just before each file is checked, after the listing has seen it.
  options.fileReached = [&root](const std::string& path) {
    if (path == root + "/a-shrinks.txt") {
      ASSERT_EQ(::truncate(path.c_str(), 17), 0);
    }
    if (path == root + "/b-vanishes.txt") {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    if (path == root + "/c-stays.txt") {
      std::filesystem::remove_all(root + "/d-folder-vanishes");
    }
  };
  EXPECT_EQ(Walk(options), (Lines{"kept@example.com", "stays@example.com", "other@example.com"}));
}

TEST_F(FolderScanTest, UnreadableFolderContributesNothingAndTheWalkGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  Put("a/locked/secret.txt", "secret@example.com");
  Put("b/open.txt", "open@example.com");
  ASSERT_EQ(::chmod((dir / "a/locked").c_str(), 0), 0);
  const Lines found = Walk(Options());
  ::chmod((dir / "a/locked").c_str(), 0755);
  EXPECT_EQ(found, Lines{"open@example.com"});
}

TEST_F(FolderScanTest, TreeDeeperThanAnyPathIsWalkedToTheBottom) {
  struct DepthCase {
    int depth;
    size_t nameLength;
  };
  // Few levels of long names; many levels of one letter each, far more than the process may
  // hold open at once here. Both reach past 4096 bytes of path.
  for (const DepthCase c : {DepthCase{40, 200}, DepthCase{2100, 1}}) {
    const DeepTree tree(dir.path(), c.depth, c.nameLength);
    ASSERT_GT(tree.BottomFile().size(), 4096u);
    const OpenFileLimit limit(64);
    EXPECT_EQ(Walk(Options()), (Lines{"shallow@example.com", "bottom@example.com"}))
        << c.depth << " levels";
    const Lines paths = PathsChecked(Options());
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(paths.back() == tree.BottomFile()) << "no 8 KiB message when it fails";
  }
}

// Every level of a chain deeper than the folders held open has one more sub-folder, walked after
// the chain below it: on the way back up each level must be opened again.
TEST_F(FolderScanTest, EveryLevelOfADeepChainHasMoreToWalkOnTheWayBack) {
  std::string chain;
  Lines expected;
  for (int level = 1; level <= 40; ++level) {
    chain += "d/";
    Put(chain + "e/x.txt", "e" + std::to_string(level) + "@example.com");
    expected.insert(expected.begin(), "e" + std::to_string(level) + "@example.com");
  }
  EXPECT_EQ(Walk(Options()), expected);
}

// Coming back up from below the folders held open, a folder with more sub-folders to walk is
// opened again, and a folder moved away meanwhile gives nothing more while the rest goes on.
TEST_F(FolderScanTest, DeepWalkComesBackToWideFoldersAboveIt) {
  std::string deep;
  for (int level = 0; level < 40; ++level) deep += "d/";
  Put("a/" + deep + "1.txt", "one@example.com");
  Put("a/" + deep + "2/x.txt", "two@example.com");
  Put("a/b/" + deep + "3.txt", "three@example.com");
  Put("a/c/4.txt", "four@example.com");
  Put("b/5.txt", "five@example.com");
  EXPECT_EQ(Walk(Options()), (Lines{"three@example.com", "four@example.com", "one@example.com",
                                    "two@example.com", "five@example.com"}));
  const std::string root = dir.path();
  FolderScanOptions options = Options();
  // Deep below "a/b", "a" is renamed: the walk cannot come back to it, and skips its "c" and "d".
  options.fileReached = [&root](const std::string& path) {
    if (path.size() >= 6 && path.compare(path.size() - 6, 6, "/3.txt") == 0) {
      ASSERT_EQ(::rename((root + "/a").c_str(), (root + "/moved").c_str()), 0);
    }
  };
  EXPECT_EQ(Walk(options), (Lines{"three@example.com", "five@example.com"}));
}

TEST(FolderScanQueue, LosesNothingAndKeepsOrderBetweenTwoThreads) {
  constexpr int kCount = 200000;
  FolderScanSink queue;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) queue.Append("user" + std::to_string(i) + "@example.com");
    queue.Finish();
  });
  Lines taken;
  // As the window's wait loop does: take what is there, sleep until more comes or the end.
  while (!queue.Finished()) {
    queue.WaitForWork(std::chrono::milliseconds(1));
    TakeInto(queue, taken);
  }
  TakeInto(queue, taken);
  producer.join();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(taken[i], "user" + std::to_string(i) + "@example.com");
  }
}

TEST(FolderScanQueue, AddressesOfAnyLengthComeOutWholeAndInOrderWhenTakenAtAnyPoint) {
  // Longer than the room the queue sets aside at a time, first and amid short ones; taken
  // after every address, now and then, and once at the end.
  const std::string longer(300 * 1024, 'x');
  Lines queued{longer + "@first.example.com"};
  for (int i = 0; i < 20000; ++i) {
    queued.push_back("u" + std::to_string(i) + "@example.com");
    if (i == 7777) queued.push_back(longer + "@middle.example.com");
  }
  for (const size_t every : {size_t{1}, size_t{997}, queued.size()}) {
    SCOPED_TRACE(every);
    FolderScanSink queue;
    Lines taken;
    for (size_t i = 0; i < queued.size(); ++i) {
      queue.Append(queued[i]);
      if ((i + 1) % every == 0) TakeInto(queue, taken);
    }
    TakeInto(queue, taken);
    EXPECT_EQ(taken, queued);
  }
}

TEST(FolderScanQueue, MarksEachAddressQueuedBeforeWithCaseIgnored) {
  FolderScanSink queue;
  for (const char* address : {"Ann@example.com", "bob@example.com", "ann@EXAMPLE.com",
                              "bob@example.com", "carl@example.com"}) {
    queue.Append(address);
  }
  FolderScanSink::Batch batch;
  queue.TakeAll(batch);
  ASSERT_EQ(batch.size(), 5u);
  EXPECT_EQ(batch[2], "ann@EXAMPLE.com");  // still queued, spelled as found
  std::vector<bool> repeated;
  for (size_t i = 0; i < batch.size(); ++i) repeated.push_back(batch.Repeated(i));
  EXPECT_EQ(repeated, (std::vector<bool>{false, false, true, true, false}));
  // Across takes too: the mark speaks of the whole scan.
  queue.Append("CARL@example.com");
  queue.TakeAll(batch);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_TRUE(batch.Repeated(0));
}

// The walk offers addresses in groups (Prefetch, the appends, GroupEnds); a group reaches the
// consumer whole when it ends, marks and all, and one that a stop cut short reaches it at the end.
TEST(FolderScanQueue, AGroupIsQueuedWholeWhenItEndsAndACutGroupAtTheEnd) {
  FolderScanSink queue;
  const std::vector<std::string_view> group = {"ann@example.com", "bob@example.com",
                                               "ANN@example.com"};
  queue.Prefetch(group);
  queue.Append(group[0]);
  queue.Append(group[1]);
  Lines taken;
  TakeInto(queue, taken);
  EXPECT_TRUE(taken.empty());
  queue.Append(group[2]);
  queue.GroupEnds();
  FolderScanSink::Batch batch;
  queue.TakeAll(batch);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[2], "ANN@example.com");
  EXPECT_TRUE(batch.Repeated(2));
  // An address offered on its own, with no group named, is queued at once.
  queue.Append("carl@example.com");
  TakeInto(queue, taken);
  EXPECT_EQ(taken, (Lines{"carl@example.com"}));
  // A group cut short by a stop never ends: the walk's end queues what it gathered.
  queue.Prefetch(group);
  queue.Append("dora@example.com");
  queue.Finish();
  taken.clear();
  TakeInto(queue, taken);
  EXPECT_EQ(taken, (Lines{"dora@example.com"}));
}

// Groups of every size from a producer thread, across chunk ends, as the wait loop takes them.
TEST(FolderScanQueue, GroupsLoseNothingAndKeepOrderBetweenTwoThreads) {
  constexpr int kCount = 100000;
  FolderScanSink queue;
  std::thread producer([&] {
    std::vector<std::string> names;
    for (int i = 0, size = 1; i < kCount; i += size, size = size % 32 + 1) {
      names.clear();
      for (int k = i; k < std::min(kCount, i + size); ++k) {
        names.push_back("user" + std::to_string(k) + "@example.com");
      }
      const std::vector<std::string_view> views(names.begin(), names.end());
      if (views.size() > 1) queue.Prefetch(views);
      for (const std::string_view name : views) queue.Append(name);
      if (i + size < kCount) queue.GroupEnds();  // the last one is left to Finish
    }
    queue.Finish();
  });
  Lines taken;
  while (!queue.Finished()) {
    queue.WaitForWork(std::chrono::milliseconds(1));
    TakeInto(queue, taken);
  }
  TakeInto(queue, taken);
  producer.join();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(taken[i], "user" + std::to_string(i) + "@example.com");
  }
}

// Taken a chunk at a time, as the window takes them, at every pace: after each address, now and
// then, exactly at a chunk's end and one past it, and once at the end; over several chunks, with
// repeats among them, whose marks travel with them.
TEST(FolderScanQueue, ChunksComeOutWholeInOrderWithTheirMarksAtAnyPace) {
  Lines queued;
  std::vector<bool> repeats;
  for (int i = 0; i < 100000; ++i) {
    queued.push_back("user" + std::to_string(i) + "@example.com");
    repeats.push_back(false);
    if (i % 3 == 0) {
      queued.push_back("USER" + std::to_string(i / 2) + "@example.com");
      repeats.push_back(true);
    }
  }
  for (const size_t every : {size_t{1}, size_t{997}, size_t{32768}, size_t{32769}, queued.size()}) {
    SCOPED_TRACE(every);
    FolderScanSink queue;
    FolderScanSink::Batch batch;  // one batch for every take, as the window keeps it
    Lines taken;
    std::vector<bool> marks;
    auto take = [&] {
      for (;;) {
        queue.TakeChunk(batch);
        if (batch.size() == 0) return;
        for (size_t i = 0; i < batch.size(); ++i) {
          taken.emplace_back(batch[i]);
          marks.push_back(batch.Repeated(i));
        }
      }
    };
    for (size_t i = 0; i < queued.size(); ++i) {
      queue.Append(queued[i]);
      if ((i + 1) % every == 0) take();
    }
    take();
    ASSERT_EQ(taken, queued);
    EXPECT_EQ(marks, repeats);
  }
}

// A consumer asleep in its own event loop is woken for each full chunk and at the end of the
// walk, never for less, and is told not to sleep while there is a chunk or the end to take.
TEST(FolderScanQueue, WakesASleepingConsumerForAFullChunkAndForTheEnd) {
  FolderScanSink queue;
  int wakes = 0;
  queue.SetWakeHook([&] { ++wakes; });
  ASSERT_TRUE(queue.MaySleep());
  for (int i = 0; i < 32767; ++i) queue.Append("a" + std::to_string(i) + "@example.com");
  EXPECT_EQ(wakes, 0);
  queue.Append("last@example.com");  // the chunk is full
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(queue.MaySleep());
  queue.Awake();
  FolderScanSink::Batch batch;
  queue.TakeChunk(batch);
  EXPECT_EQ(batch.size(), 32768u);
  // Awake, it is not woken for a full chunk: it comes back for more by itself.
  for (int i = 0; i < 32768; ++i) queue.Append("b" + std::to_string(i) + "@example.com");
  EXPECT_EQ(wakes, 1);
  queue.TakeChunk(batch);
  EXPECT_TRUE(queue.MaySleep());
  queue.Append("c@example.com");
  queue.Finish();
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(queue.MaySleep());
  queue.SetWakeHook({});
  queue.TakeChunk(batch);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0], "c@example.com");
}

// Between two threads, the consumer sleeping until the hook wakes it (or a short timeout, as the
// window's own timers would), nothing is lost and the order holds.
TEST(FolderScanQueue, ASleepingConsumerTakesEverythingInOrderBetweenTwoThreads) {
  constexpr int kCount = 200000;
  FolderScanSink queue;
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  queue.SetWakeHook([&] {
    std::lock_guard<std::mutex> lock(mutex);
    wake = true;
    woken.notify_one();
  });
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) queue.Append("user" + std::to_string(i) + "@example.com");
    queue.Finish();
  });
  Lines taken;
  FolderScanSink::Batch batch;
  auto take = [&] {
    queue.TakeChunk(batch);
    for (size_t i = 0; i < batch.size(); ++i) taken.emplace_back(batch[i]);
  };
  while (!queue.Finished()) {
    if (queue.MaySleep()) {
      std::unique_lock<std::mutex> lock(mutex);
      woken.wait_for(lock, std::chrono::milliseconds(20), [&] { return wake; });
      wake = false;
      lock.unlock();
      queue.Awake();
    }
    take();
  }
  producer.join();
  for (size_t before = taken.size() + 1; before != taken.size();) {
    before = taken.size();
    take();
  }
  ASSERT_EQ(taken.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(taken[i], "user" + std::to_string(i) + "@example.com");
  }
}

TEST_F(FolderScanTest, WorkerOwnsWhatItUsesAndEndsAtItsNextCheck) {
  Put("1.txt", "one@example.com");
  Put("2.txt", "two@example.com");
  FolderScanWorkers workers(folderStopRequest);
  {
    auto queue = std::make_shared<FolderScanSink>();
    ASSERT_TRUE(workers.Start(Options(), queue).ok());
    while (!queue->Finished()) queue->WaitForWork(std::chrono::milliseconds(1));
    Lines found;
    TakeInto(*queue, found);
    EXPECT_EQ(found, (Lines{"one@example.com", "two@example.com"}));
    workers.JoinAll();
  }
  // The starter lets go of the queue and its options while the worker is held mid-walk.
  WalkHold hold("2.txt");
  std::weak_ptr<FolderScanSink> watched;
  {
    auto queue = std::make_shared<FolderScanSink>();
    watched = queue;
    FolderScanOptions options = Options();
    options.fileReached = hold.Observer();
    ASSERT_TRUE(workers.Start(options, queue).ok());
  }
  hold.WaitUntilReached();
  EXPECT_FALSE(watched.expired());
  closingFlag = true;
  hold.Release();
  workers.JoinAll();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace tessarine
