/*
 * Holds state shared by the whole process and finds the program's folders on disk. The flags are
 * plain atomics; each list lives in a Current holder that hands out shared pointers to immutable
 * snapshots, so a reader goes on with the one it took while Replace puts another in its place. The
 * event hook runs only on the thread that installed it. The folder functions work on path text
 * ending in "/" and fall back to the program's own folder.
 */
#include "engine/Runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/Exclude.h"
#include "engine/Validation.h"

namespace tessarine {

std::atomic<bool> StopFlag{false};
std::atomic<bool> ClosingFlag{false};
std::atomic<bool> FolderStopRequest{false};
std::atomic<bool> ExcludeEnabled{false};

namespace {

// The current snapshot of one kind, swapped whole. The old one, when the swap took its last
// holder, is freed outside the lock.
template <typename T>
class Current {
 public:
  explicit Current(std::shared_ptr<const T> (*makeEmpty)()) : makeEmpty_(makeEmpty) {}
  std::shared_ptr<const T> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Made under the lock, so threads that ask first at the same moment get the same empty
    // snapshot.
    if (!value_) value_ = makeEmpty_();
    return value_;
  }
  void Replace(std::shared_ptr<const T> value) {
    if (!value) value = makeEmpty_();
    // Declared before the lock because locals are destroyed in reverse order: the lock is released
    // first, then the old snapshot. The other way round, freeing a large list would keep readers
    // waiting.
    std::shared_ptr<const T> old;
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(value_, std::move(value));
  }

 private:
  std::shared_ptr<const T> (*makeEmpty_)();
  std::mutex mutex_;
  std::shared_ptr<const T> value_;  // guarded by mutex_; made on first use
};

Current<ExcludeSnapshot>& CurrentExclude() {
  // A function-local static is built on the first call, once even when threads race for it, so it
  // does not depend on the order in which globals are initialised.
  static Current<ExcludeSnapshot> current([] { return ExcludeSnapshot::Build({}); });
  return current;
}

Current<TldLists>& CurrentTlds() {
  static Current<TldLists> current([] { return TldLists::Build({}, {}); });
  return current;
}

std::atomic<PumpHook> g_pumpHook{nullptr};
// Written before the hook is published (release) and read after it is seen (acquire).
std::thread::id g_uiThread;

}  // namespace

std::shared_ptr<const ExcludeSnapshot> ExcludeList() {
  return CurrentExclude().Get();
}

void ReplaceExcludeList(std::shared_ptr<const ExcludeSnapshot> list) {
  CurrentExclude().Replace(std::move(list));
}

std::shared_ptr<const TldLists> CurrentTldLists() {
  return CurrentTlds().Get();
}

void ReplaceTldLists(std::shared_ptr<const TldLists> lists) {
  CurrentTlds().Replace(std::move(lists));
}

void InstallPumpUiEvents(PumpHook hook) {
  g_uiThread = std::this_thread::get_id();
  g_pumpHook.store(hook, std::memory_order_release);
}

void PumpUiEvents() {
  const PumpHook hook = g_pumpHook.load(std::memory_order_acquire);
  // The hook is tested first: seeing a non-null one with acquire is what makes the earlier write
  // of g_uiThread visible here.
  if (!hook || std::this_thread::get_id() != g_uiThread) return;
  hook();
}

bool PumpsUiEvents() {
  return g_pumpHook.load(std::memory_order_acquire) && std::this_thread::get_id() == g_uiThread;
}

std::string GetAppDir() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return "./";
    // readlink cuts a long path without reporting an error, so a result that fills the buffer may
    // be incomplete and is read again into one twice the size.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void ResetProcessState() {
  StopFlag = false;
  ClosingFlag = false;
  FolderStopRequest = false;
  ExcludeEnabled = false;
  ReplaceExcludeList(nullptr);
  ReplaceTldLists(nullptr);
}

std::string GetDataDir() {
  return DataDirFor(GetAppDir());
}

std::string PrefixDirFor(const std::string& appDir) {
  std::string prefix = appDir;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // With its last slash gone, "/opt/app/bin" is cut after the slash before "bin" and gives
  // "/opt/app/". "./" has become ".", which holds no slash and gives "".
  const size_t slash = prefix.rfind('/');
  return slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
}

std::string DataDirFor(const std::string& appDir) {
  struct stat info {};
  if (::stat((appDir + "GTLD.db").c_str(), &info) == 0) return appDir;
  // The program sits in <prefix>/bin and its data in <prefix>/share/tessarine.
  const std::string prefix = PrefixDirFor(appDir);
  if (prefix.empty()) return appDir;
  // For a program in "/usr/bin/" this is "/usr/share/tessarine/".
  const std::string installed = prefix + "share/tessarine/";
  if (::stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return installed;
  return appDir;
}

}  // namespace tessarine
