// Runs the window's handlers as a message loop runs event handlers: an error that escapes one is
// shown in the application's error box, or, while start-up runs, kept so that start-up ends at
// the step that raised it. Every page and helper of the main window connects its controls through
// the window's one guard. UI thread only.
#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace tessarine {

class HandlerGuard {
 public:
  void Run(const std::function<void()>& handler);

  // Connects the signal to the receiver's handler, run through this guard. The guard must outlive
  // the connection.
  template <typename Sender, typename Signal, typename Receiver>
  void Connect(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)()) {
    QObject::connect(sender, signal, receiver,
                     [this, receiver, handler] { Run([&] { (receiver->*handler)(); }); });
  }
  // The same for a handler that is not a member function; context ends the connection.
  template <typename Sender, typename Signal>
  void Connect(Sender* sender, Signal signal, QObject* context, std::function<void()> handler) {
    QObject::connect(sender, signal, context,
                     [this, handler = std::move(handler)] { Run(handler); });
  }

  // From BeginStartUp to EndStartUp an escaping error is kept rather than shown: the first one,
  // until RethrowStartUpError hands it on.
  void BeginStartUp();
  void EndStartUp();
  void RethrowStartUpError();

 private:
  bool starting_ = false;
  std::exception_ptr startUpError_;
};

}  // namespace tessarine
