// tessarine-cli's progress line: one line on standard error, rewritten in place (carriage
// return, then erase to the end of the line) at most ten times a second, that tells how many
// files or pages were read, how many bytes of text and how many addresses were found so far.
// Standard output never sees it. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scan/AddressPlaces.h"

namespace tessarine {

class ProgressLine {
 public:
  // unit: what the sources are called ("files", "pages"). When not forced, the line shows only
  // once the run has lasted a moment, so that a short run writes nothing.
  ProgressLine(int fd, std::string unit, bool forced);

  void Update(uint64_t sources, uint64_t bytes, uint64_t addresses);
  // Takes the line away before something else is written to standard error; the next update
  // writes it again.
  void Interrupt();
  // The last figures, then a line feed, when the line was shown (or forced).
  void Finish(uint64_t sources, uint64_t bytes, uint64_t addresses);

 private:
  void Draw(uint64_t sources, uint64_t bytes, uint64_t addresses);

  int fd_;
  std::string unit_;
  bool forced_;
  bool shown_ = false;  // the line is on the terminal now
  bool drawn_ = false;  // it was ever written
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;  // no update before it
};

// A sink in front of the real one that counts for the progress line what passes through: sources
// begun anew, bytes of text, addresses appended.
class ProgressSink : public SourcedSink {
 public:
  ProgressSink(AddressSink& inner, ProgressLine& line);

  bool Contains(std::string_view address) override { return inner_.Contains(address); }
  void Append(std::string_view address) override;
  void Prefetch(std::span<const std::string_view> addresses) override {
    inner_.Prefetch(addresses);
  }
  void GroupEnds() override { inner_.GroupEnds(); }
  void SourceBegins(std::string_view source, SourceStep step) override;
  void TextEnds(std::string_view text) override;
  bool WantsPlaces() const override { return sourced_ && sourced_->WantsPlaces(); }
  void AppendAt(std::string_view address, const AddressPlace& place) override;
  void Scanned(uint64_t bytes) override;

  void Finish() { line_.Finish(sources_, bytes_, addresses_); }

 private:
  void Tick() { line_.Update(sources_, bytes_, addresses_); }

  AddressSink& inner_;
  SourcedSink* sourced_;  // inner_, when it is one
  ProgressLine& line_;
  uint64_t sources_ = 0;
  uint64_t bytes_ = 0;
  uint64_t addresses_ = 0;
};

}  // namespace tessarine
