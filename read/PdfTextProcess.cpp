#include "read/PdfTextProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Runtime.h"
#include "read/PdfTextProtocol.h"

extern char** environ;

namespace tessarine {
namespace {

constexpr char kProgramName[] = "tessarine-pdf-text";
// How long a wait for a page lasts before the caller is asked whether to stop.
constexpr int kStopPollMs = 20;
// No page's text comes near this; a size beyond it means the process is not speaking our
// protocol, and it is ended.
constexpr uint32_t kMaxPageText = 1u << 30;

bool IsProgram(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Beside the running program (the build tree, or a program unpacked in one folder), or where an
// installed program in <prefix>/bin has its helpers.
std::string DefaultProgram() {
  const std::string appDir = GetAppDir();
  if (IsProgram(appDir + kProgramName)) return appDir + kProgramName;
  const std::string prefix = PrefixDirFor(appDir);
  if (prefix.empty()) return "";
  const std::string installed = prefix + TESSARINE_LIBEXEC_SUBDIR + "/" + kProgramName;
  return IsProgram(installed) ? installed : "";
}

// One page process and our end of its socket. Owned by one read at a time, or idle in the list.
class PageProcess {
 public:
  PageProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  PageProcess(PageProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        socket_(std::exchange(other.socket_, -1)),
        buffer_(std::move(other.buffer_)),
        begin_(std::exchange(other.begin_, 0)) {}
  PageProcess& operator=(PageProcess&& other) noexcept {
    if (this != &other) {
      End();
      pid_ = std::exchange(other.pid_, -1);
      socket_ = std::exchange(other.socket_, -1);
      buffer_ = std::move(other.buffer_);
      begin_ = std::exchange(other.begin_, 0);
    }
    return *this;
  }
  ~PageProcess() { End(); }

  // Killed rather than asked: one in the middle of a document would go on laying pages out for
  // nobody, and an idle one has nothing to lose.
  void End() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  bool Send(const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t sent = ::send(socket_, at, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      at += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  enum class Got { Bytes, Closed, Stopped };

  // Fills out with the next size bytes from the process, asking stopped while it waits.
  Got Receive(char* out, size_t size, const std::function<bool()>& stopped) {
    while (size > 0) {
      if (begin_ == buffer_.size()) {
        const Got got = Fill(stopped);
        if (got != Got::Bytes) return got;
      }
      const size_t n = std::min(size, buffer_.size() - begin_);
      std::memcpy(out, buffer_.data() + begin_, n);
      begin_ += n;
      out += n;
      size -= n;
    }
    return Got::Bytes;
  }

 private:
  Got Fill(const std::function<bool()>& stopped) {
    pollfd ready{socket_, POLLIN, 0};
    for (;;) {
      const int polled = ::poll(&ready, 1, kStopPollMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return Got::Closed;
      if (polled > 0) break;
      if (stopped()) return Got::Stopped;
    }
    buffer_.resize(64 * 1024);
    ssize_t got;
    do {
      got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
    } while (got < 0 && errno == EINTR);
    begin_ = 0;
    buffer_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return got > 0 ? Got::Bytes : Got::Closed;
  }

  pid_t pid_;
  int socket_;
  std::string buffer_;
  size_t begin_ = 0;
};

struct Processes {
  std::mutex mutex;
  std::optional<std::string> program;  // guarded by mutex; unset: not looked for yet
  std::chrono::milliseconds greeting;  // guarded by mutex
  std::vector<PageProcess> idle;       // guarded by mutex
};

Processes& TheProcesses() {
  static Processes* const processes = [] {
    // Outlives every thread that reads. At exit the idle processes are ended and waited for,
    // so that none outlives the program and their processor time and memory count as ours.
    std::atexit(EndPdfTextProcesses);
    return new Processes{{}, std::nullopt, kPdfTextGreeting, {}};
  }();
  return *processes;
}

// Starts the program with one end of a socket pair as its standard input and output, and waits
// for its greeting: a program that is there but cannot run (a library missing) says nothing, and
// one that does not greet in time is given up.
std::optional<PageProcess> Start(const std::string& program, std::chrono::milliseconds greeting,
                                 const std::function<bool()>& stopped) {
  int ends[2];
  // Close-on-exec, so that no other child of ours (another page process) holds our ends open.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The spawning thread's mask and an ignored SIGPIPE would be inherited: the page process
  // must die of a write to a reader that has gone.
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    return std::nullopt;
  }
  PageProcess process(pid, ends[0]);
  const auto deadline = std::chrono::steady_clock::now() + greeting;
  const auto stoppedOrLate = [&] {
    return stopped() || std::chrono::steady_clock::now() >= deadline;
  };
  uint32_t hello = 0;
  if (process.Receive(reinterpret_cast<char*>(&hello), sizeof hello, stoppedOrLate) !=
          PageProcess::Got::Bytes ||
      hello != pdftext::kHello) {
    process.End();
    return std::nullopt;
  }
  return process;
}

// An idle process, or a new one; none when the program is missing or does not start.
// waited tells which: a process that waited idle may have died meanwhile.
std::optional<PageProcess> TakeProcess(const std::function<bool()>& stopped, bool& waited) {
  Processes& processes = TheProcesses();
  std::string program;
  std::chrono::milliseconds greeting;
  {
    std::lock_guard<std::mutex> lock(processes.mutex);
    waited = !processes.idle.empty();
    if (waited) {
      PageProcess process = std::move(processes.idle.back());
      processes.idle.pop_back();
      return process;
    }
    if (!processes.program) processes.program = DefaultProgram();
    program = *processes.program;
    greeting = processes.greeting;
  }
  if (program.empty()) return std::nullopt;
  std::optional<PageProcess> started = Start(program, greeting, stopped);
  if (!started && !stopped()) {
    // A program that cannot start will not start next time either: read in this process from
    // now on, unless the program has been changed meanwhile.
    std::lock_guard<std::mutex> lock(processes.mutex);
    if (processes.program == program) processes.program = "";
  }
  return started;
}

void GiveBack(PageProcess&& process) {
  Processes& processes = TheProcesses();
  std::lock_guard<std::mutex> lock(processes.mutex);
  // As many wait as threads may read at once; one more would only wait.
  const size_t keep = std::max(2u, std::thread::hardware_concurrency());
  if (processes.idle.size() < keep) processes.idle.push_back(std::move(process));
}

}  // namespace

PdfPagesResult ReadPdfPagesInProcess(std::string_view bytes,
                                     const std::function<bool(std::string_view)>& page,
                                     const std::function<bool()>& stopped) {
  if (stopped()) return PdfPagesResult::Stopped;
  const uint64_t size = bytes.size();
  std::string text;
  for (;;) {
    bool waited = false;
    std::optional<PageProcess> process = TakeProcess(stopped, waited);
    if (!process) return stopped() ? PdfPagesResult::Stopped : PdfPagesResult::NoProcess;
    if (!process->Send(&size, sizeof size) || !process->Send(bytes.data(), size)) {
      // An idle process may have died meanwhile (killed from outside): the next one is tried.
      if (waited) continue;
      return PdfPagesResult::NoProcess;
    }
    size_t pages = 0;
    for (;;) {
      uint32_t length = 0;
      PageProcess::Got got =
          process->Receive(reinterpret_cast<char*>(&length), sizeof length, stopped);
      if (got == PageProcess::Got::Bytes && length == pdftext::kEndOfDocument) {
        GiveBack(std::move(*process));
        return PdfPagesResult::Read;
      }
      if (got == PageProcess::Got::Bytes && length > kMaxPageText) got = PageProcess::Got::Closed;
      if (got == PageProcess::Got::Bytes) {
        text.resize(length);
        got = process->Receive(text.data(), length, stopped);
      }
      if (got == PageProcess::Got::Stopped) {
        process->End();
        return PdfPagesResult::Stopped;
      }
      if (got == PageProcess::Got::Closed) break;
      ++pages;
      if (!page(text) || stopped()) {
        process->End();
        return PdfPagesResult::Stopped;
      }
    }
    process->End();
    // An idle process that died before it answered may have died before the document came
    // (the send still fits the socket's buffer): a new one is tried. Otherwise the process died
    // on this document (PDFium crashed on it, or it was killed): the pages it gave stand, and
    // the next document gets a new process.
    if (!waited || pages > 0) return PdfPagesResult::Read;
  }
}

void SetPdfTextProgram(const std::string& path, std::chrono::milliseconds greeting) {
  {
    Processes& processes = TheProcesses();
    std::lock_guard<std::mutex> lock(processes.mutex);
    processes.program = path;
    processes.greeting = greeting;
  }
  EndPdfTextProcesses();
}

void EndPdfTextProcesses() {
  std::vector<PageProcess> ending;
  std::lock_guard<std::mutex> lock(TheProcesses().mutex);
  ending.swap(TheProcesses().idle);
}

}  // namespace tessarine
