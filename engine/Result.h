// The one way the engine and scan layers say that a call failed: a Status, or a Result<T> that
// holds either the value or the failure. The failure's text is what the user is shown, so the
// caller adds nothing to it. Plain values; any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tessarine {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return ok_; }
  // The user's description of the failure; empty on success.
  const std::string& error() const { return error_; }

 private:
  explicit Status(std::string message) : ok_(false), error_(std::move(message)) {}
  bool ok_ = true;
  std::string error_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // A failed status; passing a successful one is a programming error.
  Result(Status failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // The user's description of the failure; empty when ok().
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).error();
  }
  Status status() const { return ok() ? Status() : std::get<1>(state_); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace tessarine
