// StopToken: how a scan learns that it should end. It watches up to three flags that belong to
// whoever runs the scan (the window: its closing, its Stop, the folder scan's own request), so
// that each scan gets a token of its own while the owner keeps the flags. Copied by value into
// every call and every worker; reading it costs three relaxed atomic loads. The flags must
// outlive every copy of the token. Any thread.
#pragma once

#include <atomic>

namespace tessarine {

class StopToken {
 public:
  // Never requested.
  StopToken() = default;
  // Requested once any of the flags given (nullptr: none) is set.
  explicit StopToken(const std::atomic<bool>* first, const std::atomic<bool>* second = nullptr,
                     const std::atomic<bool>* third = nullptr)
      : first_(Or(first)), second_(Or(second)), third_(Or(third)) {}

  bool Requested() const {
    return first_->load(std::memory_order_relaxed) || second_->load(std::memory_order_relaxed) ||
           third_->load(std::memory_order_relaxed);
  }

 private:
  // Stands in for a flag not given, so that Requested needs no test for one.
  static inline const std::atomic<bool> kNeverSet{false};
  static const std::atomic<bool>* Or(const std::atomic<bool>* flag) {
    return flag ? flag : &kNeverSet;
  }

  const std::atomic<bool>* first_ = &kNeverSet;
  const std::atomic<bool>* second_ = &kNeverSet;
  const std::atomic<bool>* third_ = &kNeverSet;
};

}  // namespace tessarine
