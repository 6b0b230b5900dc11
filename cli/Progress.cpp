#include "cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "engine/TextFile.h"

namespace tessarine {

namespace {

using Clock = std::chrono::steady_clock;

// At most ten updates a second; a run shorter than the delay shows no line unless forced.
constexpr std::chrono::milliseconds kInterval{100};
constexpr std::chrono::milliseconds kDelay{500};

// A line that cannot be written has nowhere to be told of: the scan goes on.
void WriteOut(int fd, std::string_view text) {
  (void)WriteAll(fd, text);
}

// 1234567 as "1,234,567".
std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Bytes in decimal units: "812 B", "3.4 kB", "56.7 MB", "1.2 GB".
std::string Size(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::string unit, bool forced)
    : fd_(fd), unit_(std::move(unit)), forced_(forced), start_(Clock::now()) {
  next_ = forced ? start_ : start_ + kDelay;
}

void ProgressLine::Update(uint64_t sources, uint64_t bytes, uint64_t addresses) {
  if (finished_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + kInterval;
  Draw(sources, bytes, addresses);
}

void ProgressLine::Interrupt() {
  if (!shown_) return;
  WriteOut(fd_, "\r\033[K");
  shown_ = false;
}

void ProgressLine::Finish(uint64_t sources, uint64_t bytes, uint64_t addresses) {
  if (finished_) return;
  if (drawn_ || forced_) {
    Draw(sources, bytes, addresses);
    WriteOut(fd_, "\n");
  }
  finished_ = true;
}

void ProgressLine::Draw(uint64_t sources, uint64_t bytes, uint64_t addresses) {
  // "files", "pages": one of them without the "s".
  const std::string_view unit =
      sources == 1 ? std::string_view(unit_).substr(0, unit_.size() - 1) : unit_;
  std::string text = Grouped(sources) + " " + std::string(unit) + ", " + Size(bytes) + ", " +
                     Grouped(addresses) + (addresses == 1 ? " address" : " addresses");
  // Within the terminal's width, so that the line never wraps and \r always reaches its start.
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col) {
    text.resize(size.ws_col - 1);
  }
  WriteOut(fd_, "\r" + text + "\033[K");
  shown_ = drawn_ = true;
}

ProgressSink::ProgressSink(AddressSink& inner, ProgressLine& line)
    : inner_(inner), sourced_(dynamic_cast<SourcedSink*>(&inner)), line_(line) {}

void ProgressSink::Append(std::string_view address) {
  inner_.Append(address);
  ++addresses_;
  // The clock is read once in a while: addresses can come by the million.
  if ((addresses_ & 255) == 0) Tick();
}

void ProgressSink::AppendAt(std::string_view address, const AddressPlace& place) {
  if (sourced_) {
    sourced_->AppendAt(address, place);
  } else {
    inner_.Append(address);
  }
  ++addresses_;
  if ((addresses_ & 255) == 0) Tick();
}

void ProgressSink::SourceBegins(std::string_view source, SourceStep step) {
  inner_.SourceBegins(source, step);
  if (step == SourceStep::kNew) ++sources_;
  Tick();
}

void ProgressSink::TextEnds(std::string_view text) {
  inner_.TextEnds(text);
  bytes_ += text.size();
  Tick();
}

void ProgressSink::Scanned(uint64_t bytes) {
  if (sourced_) sourced_->Scanned(bytes);
  bytes_ += bytes;
  Tick();
}

}  // namespace tessarine
