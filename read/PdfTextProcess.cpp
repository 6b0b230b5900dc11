#include "read/PdfTextProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/DataFolder.h"
#include "read/PdfPages.h"
#include "read/PdfTextProtocol.h"
#include "read/PictureTextProcess.h"

extern char** environ;

namespace tessarine {
namespace {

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
std::string DefaultProgram(const char* kProgramName) {
  const std::string programDir = ProgramDir();
  if (IsProgram(programDir + kProgramName)) return programDir + kProgramName;
  const std::string prefix = InstallPrefixFor(programDir);
  if (prefix.empty()) return "";
  const std::string installed = prefix + TESSARINE_LIBEXEC_SUBDIR + "/" + kProgramName;
  return IsProgram(installed) ? installed : "";
}

// One page process and our end of its socket. Owned by one read at a time, or idle in the list.
class PageProcess {
 public:
  PageProcess(pid_t pid, int socket, std::string argument)
      : pid_(pid), socket_(socket), argument_(std::move(argument)) {}
  PageProcess(PageProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        socket_(std::exchange(other.socket_, -1)),
        argument_(std::move(other.argument_)),
        buffer_(std::move(other.buffer_)),
        begin_(std::exchange(other.begin_, 0)) {}
  PageProcess& operator=(PageProcess&& other) noexcept {
    if (this != &other) {
      End();
      pid_ = std::exchange(other.pid_, -1);
      socket_ = std::exchange(other.socket_, -1);
      argument_ = std::move(other.argument_);
      buffer_ = std::move(other.buffer_);
      begin_ = std::exchange(other.begin_, 0);
    }
    return *this;
  }
  ~PageProcess() { End(); }

  // What the process was started with (the languages of a recognition process).
  const std::string& Argument() const { return argument_; }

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

  // A send waits at most this long for the process to take the bytes: one that stopped answering
  // while idle would otherwise hold the sender for ever.
  void LimitSendTime(std::chrono::milliseconds limit) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    const timeval time{static_cast<time_t>(micros / 1000000),
                       static_cast<suseconds_t>(micros % 1000000)};
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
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

  // Waits until the process sends something or closes, asking stopped every 20 ms, and takes
  // in what came. Gives at once when the greeting or a frame is whole in the buffer already.
  Got Wait(const std::function<bool()>& stopped) {
    pollfd ready{socket_, POLLIN, 0};
    for (;;) {
      const int polled = ::poll(&ready, 1, kStopPollMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return Got::Closed;
      if (polled > 0) break;
      if (stopped()) return Got::Stopped;
    }
    // What came before the end is given first: a process may answer and end in one go (one
    // that refuses its argument does), and the end is seen at the next wait.
    const size_t unread = buffer_.size() - begin_;
    const bool open = TakeIn();
    return open || buffer_.size() - begin_ > unread ? Got::Bytes : Got::Closed;
  }

  // Takes in what has come, without waiting. False when the process has closed its end.
  bool TakeIn() {
    if (begin_ > 0 && begin_ * 2 >= buffer_.size()) {
      buffer_.erase(0, begin_);
      begin_ = 0;
    }
    char chunk[16 * 1024];
    for (;;) {
      ssize_t got;
      int error = 0;
      do {
        got = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
        error = got < 0 ? errno : 0;
      } while (error == EINTR);
      if (got == 0) return false;
      if (got < 0) return error == EAGAIN || error == EWOULDBLOCK;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The next four bytes as a number, when they have come.
  bool Number(uint32_t& number) {
    if (buffer_.size() - begin_ < sizeof number) return false;
    std::memcpy(&number, buffer_.data() + begin_, sizeof number);
    begin_ += sizeof number;
    return true;
  }

  enum class Frame { Page, End, Incomplete, Bad };

  // The next whole frame that has come: a page's text (into text), or the document's end.
  Frame NextFrame(std::string& text) {
    uint32_t length = 0;
    if (buffer_.size() - begin_ < sizeof length) return Frame::Incomplete;
    std::memcpy(&length, buffer_.data() + begin_, sizeof length);
    if (length == pdftext::kEndOfDocument) {
      begin_ += sizeof length;
      return Frame::End;
    }
    if (length > kMaxPageText) return Frame::Bad;
    if (buffer_.size() - begin_ - sizeof length < length) return Frame::Incomplete;
    text.assign(buffer_, begin_ + sizeof length, length);
    begin_ += sizeof length + length;
    return Frame::Page;
  }

 private:
  pid_t pid_;
  int socket_;
  std::string argument_;
  std::string buffer_;
  size_t begin_ = 0;
};

}  // namespace

// One program of page processes: its name, its greeting, and the processes waiting idle.
struct PageProcesses {
  const char* name;
  uint32_t hello;
  // The greeting of a process that cannot do what its argument asks (language data missing);
  // 0: none.
  uint32_t refusal;
  // Started with one thread for the libraries that would start one per core: the pool decides
  // how many cores work.
  bool singleThreaded;
  std::mutex mutex;
  std::optional<std::string> program;  // guarded by mutex; unset: not looked for yet
  std::chrono::milliseconds greeting;  // guarded by mutex
  std::chrono::milliseconds pageTime;  // guarded by mutex
  std::vector<PageProcess> idle;       // guarded by mutex
  // Arguments that a process refused: none is started for them again. Guarded by mutex.
  std::vector<std::string> refused;
};

namespace {

PageProcesses& PdfProcesses() {
  static PageProcesses* const processes = [] {
    // Outlives every thread that reads. At exit the idle processes are ended and waited for,
    // so that none outlives the program and their processor time and memory count as ours.
    std::atexit(EndPdfTextProcesses);
    return new PageProcesses{"tessarine-pdf-text", pdftext::kHello, 0,  false, {}, std::nullopt,
                             kPdfTextGreeting,     kPdfPageTime,    {}, {}};
  }();
  return *processes;
}

PageProcesses& OcrProcesses() {
  static PageProcesses* const processes = [] {
    std::atexit(EndPictureTextProcesses);
    return new PageProcesses{"tessarine-ocr", ocrtext::kHello, ocrtext::kNoLanguage, true, {},
                             std::nullopt,    kOcrGreeting,    kOcrPageTime,         {},   {}};
  }();
  return *processes;
}

// The environment of a new process: ours, with one OpenMP thread when asked, set before its
// libraries load.
std::vector<std::string> ProcessEnvironment(bool singleThreaded) {
  std::vector<std::string> variables;
  for (char** at = environ; *at; ++at) {
    if (singleThreaded && std::strncmp(*at, "OMP_THREAD_LIMIT=", 17) == 0) continue;
    variables.emplace_back(*at);
  }
  if (singleThreaded) variables.emplace_back("OMP_THREAD_LIMIT=1");
  return variables;
}

// Starts the program with one end of a socket pair as its standard input and output, and waits
// for its greeting: a program that is there but cannot run (a library missing) says nothing, and
// one that does not greet in time is given up.
enum class Refusal { None, Refused };

std::optional<PageProcess> Start(const PageProcesses& kind, const std::string& program,
                                 const std::string& argument, std::chrono::milliseconds greeting,
                                 const std::function<bool()>& stopped, Refusal& refusal) {
  refusal = Refusal::None;
  int ends[2];
  // Close-on-exec, so that no other child of ours (another page process) holds our ends open.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
  // What the engine or the C++ library says as it dies is no concern of the user's terminal.
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables = ProcessEnvironment(kind.singleThreaded);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed =
      ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    return std::nullopt;
  }
  PageProcess process(pid, ends[0], argument);
  const auto deadline = std::chrono::steady_clock::now() + greeting;
  const auto stoppedOrLate = [&] {
    return stopped() || std::chrono::steady_clock::now() >= deadline;
  };
  // A process given up is ended by its destructor.
  uint32_t hello = 0;
  while (!process.Number(hello)) {
    if (process.Wait(stoppedOrLate) != PageProcess::Got::Bytes) return std::nullopt;
  }
  if (kind.refusal != 0 && hello == kind.refusal) refusal = Refusal::Refused;
  if (hello != kind.hello) return std::nullopt;
  return process;
}

// An idle process, or a new one; none when the program is missing or does not start.
// waited tells which: a process that waited idle may have died meanwhile.
// refused tells that a process started and refused the argument.
std::optional<PageProcess> TakeProcess(PageProcesses& processes, const std::string& argument,
                                       const std::function<bool()>& stopped, bool& waited,
                                       bool& refused) {
  std::string program;
  std::chrono::milliseconds greeting;
  refused = false;
  {
    std::lock_guard<std::mutex> lock(processes.mutex);
    for (size_t i = processes.idle.size(); i-- > 0;) {
      if (processes.idle[i].Argument() != argument) continue;
      waited = true;
      PageProcess process = std::move(processes.idle[i]);
      processes.idle.erase(processes.idle.begin() + static_cast<std::ptrdiff_t>(i));
      return process;
    }
    waited = false;
    if (std::find(processes.refused.begin(), processes.refused.end(), argument) !=
        processes.refused.end()) {
      refused = true;
      return std::nullopt;
    }
    if (!processes.program) processes.program = DefaultProgram(processes.name);
    program = *processes.program;
    greeting = processes.greeting;
  }
  if (program.empty()) return std::nullopt;
  Refusal refusal = Refusal::None;
  std::optional<PageProcess> started =
      Start(processes, program, argument, greeting, stopped, refusal);
  if (refusal == Refusal::Refused) {
    refused = true;
    std::lock_guard<std::mutex> lock(processes.mutex);
    if (processes.program == program) processes.refused.push_back(argument);
    return std::nullopt;
  }
  if (!started && !stopped()) {
    // A program that cannot start will not start next time either: read in this process from
    // now on, unless the program has been changed meanwhile.
    std::lock_guard<std::mutex> lock(processes.mutex);
    if (processes.program == program) processes.program = "";
  }
  return started;
}

void GiveBack(PageProcesses& processes, PageProcess&& process) {
  std::lock_guard<std::mutex> lock(processes.mutex);
  // As many wait as may be busy at once: one per thread that reads and one per PDF laid out
  // ahead (as many as cores each, by default). A process ended here would be started again.
  const size_t keep = 2 * std::max(2u, std::thread::hardware_concurrency());
  if (processes.idle.size() < keep) processes.idle.push_back(std::move(process));
}

}  // namespace

std::atomic<unsigned> jobsRunning{0};

// Counts a job from its start to its end.
struct RunningJob {
  RunningJob() { ++jobsRunning; }
  ~RunningJob() { --jobsRunning; }
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
};

std::chrono::milliseconds PageTime(PageProcesses& processes) {
  std::lock_guard<std::mutex> lock(processes.mutex);
  return processes.pageTime;
}

// How many times a document is sent again to a new process, from the page after the one that
// ended the last: a page that kills its process loses that page only, while a document whose
// every page does so ends within a few starts.
constexpr int kMostRestarts = 8;

struct PdfPagesJob::State {
  explicit State(PageProcesses& kind, std::string processArgument)
      : processes(kind), argument(std::move(processArgument)) {}
  PageProcesses& processes;
  std::string argument;               // what each process is started with
  std::optional<RunningJob> running;  // PDFs only: what Running counts
  bool refused = false;               // a process refused the argument
  std::optional<PageProcess> process;
  // Once this passes with no page come since the last, the process is given up.
  std::chrono::milliseconds pageTime = PageTime(processes);
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + pageTime;
  std::string owned;          // the document, when the caller's bytes do not outlive the job
  std::string_view document;  // the document, to send again to a new process
  uint32_t first = 0;         // the first page the current process lays out
  int64_t pageCount = -1;     // as the current process told, once it has
  uint32_t received = 0;      // pages come from the current process
  int restarts = 0;
  // The current process had waited idle: it may have died meanwhile with the document still in
  // the socket's buffer, and until it answers a new one is sent the document if it is found dead.
  bool waited = false;
  std::deque<std::string> pages;  // come and not yet handed over
  bool whole = false;             // the end of the document has come, or the process died
  bool answered = false;          // the current process has told the page count
};

namespace {

// Sends the document, from its page state.first on, to an idle or a new page process; false
// when none takes it.
bool SendDocument(PdfPagesJob::State& state, const std::function<bool()>& stopped) {
  const uint64_t size = state.document.size();
  for (;;) {
    bool waited = false;
    std::optional<PageProcess> process =
        TakeProcess(state.processes, state.argument, stopped, waited, state.refused);
    if (!process) return false;
    process->LimitSendTime(state.pageTime);
    if (process->Send(&size, sizeof size) && process->Send(&state.first, sizeof state.first) &&
        process->Send(state.document.data(), size)) {
      state.process = std::move(process);
      state.waited = waited;
      state.answered = false;
      state.pageCount = -1;
      state.received = 0;
      state.deadline = std::chrono::steady_clock::now() + state.pageTime;
      return true;
    }
    // An idle process may have died meanwhile (killed from outside): the next one is tried.
    if (!waited) return false;
  }
}

}  // namespace

PdfPagesJob::PdfPagesJob(PageProcesses& processes, std::string argument)
    : state_(std::make_unique<State>(processes, std::move(argument))) {
  if (&processes == &PdfProcesses()) state_->running.emplace();
}

unsigned PdfPagesJob::Running() {
  return jobsRunning.load(std::memory_order_relaxed);
}
PdfPagesJob::~PdfPagesJob() = default;

std::unique_ptr<PdfPagesJob> PdfPagesJob::Start(std::string_view bytes,
                                                const std::function<bool()>& stopped,
                                                bool drawEmptyPages) {
  return StartOn(bytes, stopped, true, drawEmptyPages);
}

std::unique_ptr<PdfPagesJob> PdfPagesJob::StartOn(std::string_view bytes,
                                                  const std::function<bool()>& stopped, bool copy,
                                                  bool drawEmptyPages) {
  return StartWith(PdfProcesses(), drawEmptyPages ? kDrawEmptyPagesArgument : "", bytes, stopped,
                   copy, nullptr);
}

std::unique_ptr<PdfPagesJob> PdfPagesJob::StartWith(PageProcesses& processes,
                                                    const std::string& argument,
                                                    std::string_view bytes,
                                                    const std::function<bool()>& stopped, bool copy,
                                                    bool* refused) {
  std::unique_ptr<PdfPagesJob> job(new PdfPagesJob(processes, argument));
  State& state = *job->state_;
  if (copy) {
    state.owned.assign(bytes);
    state.document = state.owned;
  } else {
    state.document = bytes;
  }
  if (!SendDocument(state, stopped)) {
    if (refused) *refused = state.refused;
    return nullptr;
  }
  return job;
}

bool PdfPagesJob::TakeIn(bool wait, const std::function<bool()>& stopped) {
  State& state = *state_;
  if (state.whole) return true;
  if (!state.process) return wait ? Resend(stopped) : true;
  PageProcess& process = *state.process;
  bool open = true;
  bool late = false;
  if (wait) {
    const PageProcess::Got got = process.Wait([&] {
      if (stopped()) return true;
      late = std::chrono::steady_clock::now() >= state.deadline;
      return late;
    });
    if (got == PageProcess::Got::Stopped && !late) return false;
    // A process that stopped answering is given up as one that died.
    open = got == PageProcess::Got::Bytes;
  } else {
    open = process.TakeIn();
  }
  std::string text;
  for (;;) {
    if (!state.answered) {
      uint32_t count = 0;
      if (!process.Number(count)) break;
      state.pageCount = count;
      state.answered = true;
      continue;
    }
    const PageProcess::Frame frame = process.NextFrame(text);
    if (frame == PageProcess::Frame::Page) {
      state.pages.push_back(std::move(text));
      ++state.received;
      state.deadline = std::chrono::steady_clock::now() + state.pageTime;
      continue;
    }
    if (frame == PageProcess::Frame::End) {
      state.whole = true;
      GiveBack(state.processes, std::move(process));
      state.process.reset();
      return true;
    }
    if (frame == PageProcess::Frame::Bad) open = false;
    break;
  }
  if (open) return true;
  state.process.reset();  // its destructor ends it
  // An idle process that died before it answered may have died before the document came (the
  // send still fit the socket's buffer): a new one is sent it, once something waits for it
  // (starting one waits for its greeting).
  if (!state.answered && state.waited) return wait ? Resend(stopped) : true;
  // The process died on a page (the engine crashed on it, or asked for more memory than the
  // process may have): the pages it gave stand, that page is lost, and a new process goes on
  // from the next. One that stopped answering is not asked again.
  const uint64_t lost = uint64_t(state.first) + state.received;
  if (!late && state.answered && lost + 1 < static_cast<uint64_t>(state.pageCount) &&
      state.restarts < kMostRestarts) {
    ++state.restarts;
    state.pages.emplace_back();
    state.first = static_cast<uint32_t>(lost + 1);
    state.waited = false;
    return wait ? Resend(stopped) : true;
  }
  state.whole = true;
  return true;
}

bool PdfPagesJob::Resend(const std::function<bool()>& stopped) {
  State& state = *state_;
  if (!SendDocument(state, stopped)) {
    state.whole = true;
    return !stopped();
  }
  return true;
}

bool PdfPagesJob::Ready() {
  TakeIn(false, [] { return false; });
  return state_->whole;
}

PdfPagesResult PdfPagesJob::Finish(const std::function<bool(std::string_view)>& page,
                                   const std::function<bool()>& stopped) {
  State& state = *state_;
  for (;;) {
    while (!state.pages.empty()) {
      const std::string text = std::move(state.pages.front());
      state.pages.pop_front();
      if (!page(text) || stopped()) {
        state.pages.clear();
        state.process.reset();  // its destructor ends it
        return PdfPagesResult::Stopped;
      }
    }
    if (state.whole) return PdfPagesResult::Read;
    if (!TakeIn(true, stopped)) {
      state.process.reset();  // its destructor ends it
      return PdfPagesResult::Stopped;
    }
  }
}

PdfPagesResult ReadPdfPagesInProcess(std::string_view bytes,
                                     const std::function<bool(std::string_view)>& page,
                                     const std::function<bool()>& stopped, bool drawEmptyPages) {
  if (stopped()) return PdfPagesResult::Stopped;
  std::unique_ptr<PdfPagesJob> job = PdfPagesJob::StartOn(bytes, stopped, false, drawEmptyPages);
  if (!job) return stopped() ? PdfPagesResult::Stopped : PdfPagesResult::NoProcess;
  return job->Finish(page, stopped);
}

namespace {

void SetProgram(PageProcesses& processes, const std::string& path,
                std::chrono::milliseconds greeting, std::chrono::milliseconds pageTime) {
  std::vector<PageProcess> ending;
  std::lock_guard<std::mutex> lock(processes.mutex);
  processes.program = path;
  processes.greeting = greeting;
  processes.pageTime = pageTime;
  processes.refused.clear();
  ending.swap(processes.idle);
}

void EndProcesses(PageProcesses& processes) {
  std::vector<PageProcess> ending;
  std::lock_guard<std::mutex> lock(processes.mutex);
  ending.swap(processes.idle);
}

}  // namespace

void SetPdfTextProgram(const std::string& path, std::chrono::milliseconds greeting,
                       std::chrono::milliseconds pageTime) {
  SetProgram(PdfProcesses(), path, greeting, pageTime);
}

void EndPdfTextProcesses() {
  EndProcesses(PdfProcesses());
}

PictureTextResult ReadPictureTextInProcess(std::string_view bytes, const std::string& languages,
                                           const std::function<bool(std::string_view)>& page,
                                           const std::function<bool()>& stopped,
                                           const std::function<void(uint32_t)>& pages) {
  if (stopped()) return PictureTextResult::Stopped;
  bool refused = false;
  std::unique_ptr<PdfPagesJob> job =
      PdfPagesJob::StartWith(OcrProcesses(), languages, bytes, stopped, false, &refused);
  if (!job) {
    if (stopped()) return PictureTextResult::Stopped;
    return refused ? PictureTextResult::NoLanguage : PictureTextResult::NoProcess;
  }
  bool told = false;
  const PdfPagesResult result = job->Finish(
      [&](std::string_view text) {
        if (!told && pages) {
          told = true;
          pages(static_cast<uint32_t>(std::max<int64_t>(job->state_->pageCount, 0)));
        }
        return page(text);
      },
      stopped);
  return result == PdfPagesResult::Stopped ? PictureTextResult::Stopped : PictureTextResult::Read;
}

void SetPictureTextProgram(const std::string& path, std::chrono::milliseconds greeting,
                           std::chrono::milliseconds pageTime) {
  SetProgram(OcrProcesses(), path, greeting, pageTime);
}

void EndPictureTextProcesses() {
  EndProcesses(OcrProcesses());
}

}  // namespace tessarine
