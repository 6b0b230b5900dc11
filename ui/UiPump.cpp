#include "ui/UiPump.h"

#include <QCoreApplication>
#include <chrono>

namespace tessarine {

namespace {

// Pumping more often than every few milliseconds buys no responsiveness; skipping keeps the cost
// per candidate at one clock read.
constexpr auto kPumpInterval = std::chrono::milliseconds(4);

void PumpPendingEvents() {
  static std::chrono::steady_clock::time_point last;
  const auto now = std::chrono::steady_clock::now();
  if (now - last < kPumpInterval) return;
  last = now;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

EventPump UiEventPump() {
  return EventPump::ForThisThread(&PumpPendingEvents);
}

}  // namespace tessarine
