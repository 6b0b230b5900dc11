/*
 * Gives web tests real servers on loopback addresses, on ports 80 and 443 unless a test names its
 * own, and environment changes that last as long as an object. Unless given an address, a server
 * walks the candidate list until its ports bind, and throws when none do. One kind answers through
 * a handler and logs what it saw, one only lets clients connect, and one sends scripted pieces
 * from its own thread. Destructors end a server's threads before its sockets and shared state go
 * away.
 */
#include "tests/support/LoopbackSite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tessarine::testing {

namespace {

constexpr int kFirstHost = 2, kLastHost = 254;

// Each process starts its search at a point of its own, so parallel tests rarely collide.
std::vector<std::string> CandidateAddresses() {
  static std::atomic<unsigned> calls{0};
  const unsigned span = kLastHost - kFirstHost + 1;
  const unsigned start = (static_cast<unsigned>(::getpid()) * 37u + calls++ * 11u) % span;
  std::vector<std::string> addresses;
  for (unsigned i = 0; i < span; ++i) {
    addresses.push_back("127.0.0." + std::to_string(kFirstHost + (start + i) % span));
  }
  return addresses;
}

}  // namespace

// Below the kernel's threshold only privileged processes may bind, so a threshold of 80 or less
// opens 443 as well. If the setting can't be read, the answer for an ordinary user is no.
bool CanBindWebPorts() {
  if (::geteuid() == 0) return true;
  std::ifstream in("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int first = 1024;
  return (in >> first) && first <= 80;
}

LoopbackSite::LoopbackSite(Handler handler, IdentityMaker tlsIdentity)
    : handler_(std::move(handler)) {
  for (const std::string& address : CandidateAddresses()) {
    address_ = address;
    auto http = std::make_unique<httplib::Server>();
    Serve(*http, false);
    if (!http->bind_to_port(address, 80)) continue;
    if (!tlsIdentity) {
      http_ = std::move(http);
      if (Listen(*http_, httpThread_)) return;
      // A constructor that throws gets no destructor call, and destroying a thread that is still
      // joinable ends the process, so it is joined here first.
      StopListening(*http_, httpThread_);
      throw std::runtime_error("cannot serve HTTP");
    }
    // The identity is made for one address, so it is asked for only after port 80 is won, and
    // again for the next candidate if 443 is taken.
    const ServerIdentity identity = tlsIdentity(address);
    auto https =
        std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    if (!https->is_valid()) throw std::runtime_error("cannot set up TLS");
    Serve(*https, true);
    std::thread thread;
    if (!https->bind_to_port(address, 443)) {
      // A bound server keeps its socket until it has listened and stopped.
      Listen(*http, thread);
      StopListening(*http, thread);
      continue;
    }
    http_ = std::move(http);
    https_ = std::move(https);
    if (Listen(*http_, httpThread_) && Listen(*https_, httpsThread_)) return;
    StopListening(*https_, httpsThread_);
    StopListening(*http_, httpThread_);
    throw std::runtime_error("cannot serve HTTPS");
  }
  throw std::runtime_error("no free loopback address with ports 80 and 443");
}

LoopbackSite::~LoopbackSite() {
  // A handler still waiting in Hold would keep its server from finishing, and the joins below
  // would never return.
  Release();
  if (https_) StopListening(*https_, httpsThread_);
  if (http_) StopListening(*http_, httpThread_);
}

void LoopbackSite::Serve(httplib::Server& server, bool tls) {
  auto record = [this, tls](const httplib::Request& request, httplib::Response& response) {
    {
      // Logged before the handler runs, so a test can see a request whose answer is still held.
      // The lock ends first because Hold takes the same mutex.
      std::lock_guard lock(mutex_);
      seen_.push_back({tls, request.method, request.target, request.headers, request.body});
    }
    handler_(request, response);
  };
  // Every target, including decoded line breaks, which "." would not match.
  const std::string any = R"([\s\S]*)";
  server.Get(any, record);
  server.Post(any, record);
  server.Put(any, record);
  server.Delete(any, record);
  // A handler may hold its answer for as long as a test needs.
  server.set_read_timeout(60);
  server.set_write_timeout(60);
}

// Once bind_to_port has returned, connections already queue; listening only starts accepting.
// The server must be running before stop() can end it.
bool LoopbackSite::Listen(httplib::Server& server, std::thread& thread) {
  // Shared with the thread, which sets it long after this call has returned. It also ends the wait
  // below when listening fails at once and the server never counts as running.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  while (!server.is_running() && !*ended) std::this_thread::yield();
  return !*ended;
}

void LoopbackSite::StopListening(httplib::Server& server, std::thread& thread) {
  server.stop();
  // The thread was never started if the HTTP server failed to listen before HTTPS had its turn.
  if (thread.joinable()) thread.join();
}

std::string LoopbackSite::Url(std::string_view rest, bool tls) const {
  return std::string(tls ? "https://" : "http://") + address_ + std::string(rest);
}

std::vector<SeenRequest> LoopbackSite::Requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<std::string> LoopbackSite::Targets() const {
  std::vector<std::string> targets;
  for (const SeenRequest& request : Requests()) targets.push_back(request.target);
  return targets;
}

void LoopbackSite::Hold() {
  std::unique_lock lock(mutex_);
  // Counted before waiting, so Holding shows who is parked. The wait gives up the mutex, which
  // lets Release and Requests in; after Release, later calls pass straight through.
  ++holding_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
  --holding_;
}

void LoopbackSite::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

int LoopbackSite::Holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

SilentSite::SilentSite() {
  for (const std::string& address : CandidateAddresses()) {
    if (Open(address, 80)) return;
  }
  throw std::runtime_error("no free loopback address with port 80");
}

SilentSite::SilentSite(const std::string& address, int port) {
  if (!Open(address, port)) throw std::runtime_error("cannot listen on " + address);
}

bool SilentSite::Open(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // Lets the port be bound again while old connections linger in TIME_WAIT; a live listener on the
  // same address still makes bind fail.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  // Once listening, the kernel completes handshakes by itself, so clients connect although nothing
  // is accepted here.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  socket_ = fd;
  address_ = address;
  return true;
}

SilentSite::~SilentSite() {
  ::close(socket_);
}

bool SilentSite::Connected() const {
  // A listening socket is readable while a connection is queued. Polling with no timeout neither
  // waits nor takes it from the queue.
  pollfd waiting{socket_, POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 1;
}

TricklingSite::TricklingSite(Script script) : script_(std::move(script)) {
  for (const std::string& address : CandidateAddresses()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(80);
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, 16) != 0) {
      ::close(fd);
      continue;
    }
    socket_ = fd;
    address_ = address;
    break;
  }
  if (socket_ < 0) throw std::runtime_error("no free loopback address with port 80");
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) throw std::runtime_error("eventfd failed");
  // Started last, because Serve polls both descriptors straight away.
  thread_ = std::thread(&TricklingSite::Serve, this);
}

TricklingSite::~TricklingSite() {
  // Nothing reads the eventfd, so it stays readable and wakes every later poll as well as the
  // current one. Joining before closing keeps the thread off closed descriptors.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
  thread_.join();
  ::close(stop_);
  ::close(socket_);
}

std::string TricklingSite::Url(std::string_view rest) const {
  return "http://" + address_ + std::string(rest);
}

int TricklingSite::Requests() const {
  return requests_;
}

int TricklingSite::Sent() const {
  return sent_;
}

int TricklingSite::Answered() const {
  return answered_;
}

int TricklingSite::Abandoned() const {
  return abandoned_;
}

bool TricklingSite::Pause(std::chrono::milliseconds time) const {
  pollfd stop{stop_, POLLIN, 0};
  // True only if the full time passed: with a 50 ms pause, a stop after 20 ms returns false at
  // once.
  return ::poll(&stop, 1, static_cast<int>(time.count())) == 0;
}

void TricklingSite::Serve() {
  for (;;) {
    pollfd waiting[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    // Checked before accepting, so queued clients can't delay the end. Connections are served one
    // at a time; others wait in the backlog.
    if (waiting[1].revents) return;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    ::close(connection);
  }
}

void TricklingSite::Answer(int connection) {
  // The request ends at its first empty line; no request here has a body.
  std::string request;
  // Searches all that has arrived, since the blank line may be split between two reads. A client
  // that leaves earlier is not counted as a request.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting[2] = {{connection, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0 || waiting[1].revents) return;
    char buffer[4096];
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  ++requests_;
  auto send = [&](const std::string& piece) {
    if (!Pause(script_.pause)) return false;
    // Never blocks: a client that has stopped reading only misses pieces.
    const ssize_t sent =
        ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full send buffer still counts as sent. Other errors mean the client is gone, which
    // MSG_NOSIGNAL reports here instead of raising SIGPIPE.
    if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      ++sent_;
      return true;
    }
    ++abandoned_;
    return false;
  };
  for (const std::string& piece : script_.pieces) {
    if (!send(piece)) return;
  }
  if (script_.endless.empty()) {
    ++answered_;
    return;
  }
  // Ends only on a stop or a lost client, so an endless script never raises answered_.
  while (send(script_.endless)) {
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // Tells a variable that was empty from one that was not set, so the destructor restores the
    // right one.
    had_ = true;
    old_ = old;
  }
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

NoProxies::NoProxies() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    // Held by pointer so that a growing vector moves no ScopedEnv, whose destructor would restore
    // its variable too early.
    vars_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
  }
}

}  // namespace tessarine::testing
