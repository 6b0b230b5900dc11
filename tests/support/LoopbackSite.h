// Web servers for tests, on loopback only. The program always connects to port 80 or 443, so a
// test takes an address of its own in 127.0.0.0/8 and listens on those ports there (root, or a
// system that lets anyone bind low ports). Several test processes run at once: each claims the
// first free address from a starting point of its own, and a taken port moves it to the next.
// Handlers run on the servers' threads; everything here may be called from any thread.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/TestAuthority.h"

namespace tessarine::testing {

// True when this process may listen on ports 80 and 443.
bool CanBindWebPorts();

// What a server saw of one request.
struct SeenRequest {
  bool tls = false;
  std::string method;
  std::string target;  // as sent on the request line
  httplib::Headers headers;
  std::string body;
};

// An address of 127.0.0.0/8 held by this process, with an HTTP server on its port 80 and, when
// asked for, an HTTPS server on its port 443. Both answer through the one handler.
class LoopbackSite {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // The certificate the HTTPS server shows, made once the address is known.
  using IdentityMaker = std::function<ServerIdentity(const std::string& address)>;

  explicit LoopbackSite(Handler handler, IdentityMaker tlsIdentity = nullptr);
  // Releases every handler waiting in Hold, then stops the servers.
  ~LoopbackSite();
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  const std::string& address() const { return address_; }
  // "http://<address>" + rest, or "https://..." with tls.
  std::string Url(std::string_view rest, bool tls = false) const;

  std::vector<SeenRequest> Requests() const;
  std::vector<std::string> Targets() const;

  // For handlers: blocks until Release or the site's end. Returns at once after either.
  void Hold();
  void Release();
  // How many handlers wait in Hold now.
  int Holding() const;

 private:
  void Serve(httplib::Server& server, bool tls);
  bool Listen(httplib::Server& server, std::thread& thread);
  static void StopListening(httplib::Server& server, std::thread& thread);

  Handler handler_;
  std::string address_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<httplib::Server> https_;
  std::thread httpThread_, httpsThread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenRequest> seen_;
  bool released_ = false;
  int holding_ = 0;
};

// A port that accepts connections and never answers: the kernel completes each connection,
// nothing reads or writes. Either port 80 of an address claimed as above, or the given port of
// an address this process already holds.
class SilentSite {
 public:
  SilentSite();
  SilentSite(const std::string& address, int port);
  ~SilentSite();
  SilentSite(const SilentSite&) = delete;
  SilentSite& operator=(const SilentSite&) = delete;
  const std::string& address() const { return address_; }
  // True when some client has connected.
  bool Connected() const;

 private:
  bool Open(const std::string& address, int port);

  int socket_ = -1;
  std::string address_;
};

// A slow server on port 80 of an address claimed as above: it reads each request, then sends
// its answer a piece at a time, pausing before each piece, as a server at the end of a slow line
// would; with an endless piece it then goes on sending that piece, pause after pause, until the
// client goes away or the site ends. One connection at a time, on a thread of its own.
class TricklingSite {
 public:
  struct Script {
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
    std::string endless;  // empty: the connection closes after the last piece
  };

  explicit TricklingSite(Script script);
  ~TricklingSite();
  TricklingSite(const TricklingSite&) = delete;
  TricklingSite& operator=(const TricklingSite&) = delete;

  // "http://<address>" + rest.
  std::string Url(std::string_view rest) const;
  // Requests read so far.
  int Requests() const;
  // Pieces sent so far, over all connections.
  int Sent() const;
  // Connections whose answer was sent whole.
  int Answered() const;
  // Connections whose client went away before the answer had been sent whole.
  int Abandoned() const;

 private:
  void Serve();
  void Answer(int connection);
  // Waits for the time or until the site ends; false when it ends.
  bool Pause(std::chrono::milliseconds time) const;

  Script script_;
  int socket_ = -1;
  int stop_ = -1;  // an event that ends every wait of the serving thread
  std::string address_;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::atomic<int> sent_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> abandoned_{0};
};

// Sets an environment variable for as long as it lives, then restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value nullptr: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Unsets every proxy variable that libcurl reads, so that requests to loopback go straight
// there whatever the machine's settings are.
class NoProxies {
 public:
  NoProxies();

 private:
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

}  // namespace tessarine::testing
