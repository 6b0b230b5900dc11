/*
 * Catches any std::exception that escapes a handler and either shows it or, during start-up, holds
 * the first one for a later rethrow.
 */
#include "ui/HandlerGuard.h"

#include <stdexcept>
#include <utility>

#include "ui/MessageBoxes.h"

namespace tessarine {

void HandlerGuard::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (starting_) {
      if (!startUpError_) startUpError_ = std::current_exception();
    } else {
      ShowErrorBox(QString::fromStdString(error.what()));
    }
  }
}

void HandlerGuard::BeginStartUp() {
  starting_ = true;
  startUpError_ = nullptr;
}

void HandlerGuard::EndStartUp() {
  starting_ = false;
}

void HandlerGuard::RethrowStartUpError() {
  // The slot is emptied before the throw, so a second call does nothing.
  if (startUpError_) std::rethrow_exception(std::exchange(startUpError_, nullptr));
}

}  // namespace tessarine
