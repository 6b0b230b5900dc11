// ExtractEmails: the one routine that turns a text into addresses. It scans the text once, left
// to right, for the candidates that CandidatePattern finds, and hands each one that is valid,
// not excluded and new to the sink. Runs on the UI thread (pumping its events between
// candidates, so calls may nest) or on a worker; all of its state lives in the call.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AddressIndex.h"

namespace tessarine {

// The loose candidate pattern, compiled caseless, multi-line, UTF-8, any-newline. The product
// scans for it by hand; the tests hold the scan to the compiled pattern.
extern const std::string_view CandidatePattern;

// Receives accepted addresses. Contains: a line equal to the address with letter case ignored
// is already held (accepted addresses are ASCII, so A-Z equals a-z). Append: a new last line.
// Prefetch: a hint that these addresses are likely to be offered next, in this order; a sink may
// start loading what it will compare them with. Does nothing by default.
class AddressSink {
 public:
  virtual ~AddressSink() = default;
  virtual bool Contains(std::string_view address) = 0;
  virtual void Append(std::string_view address) = 0;
  virtual void Prefetch(std::span<const std::string_view> /*addresses*/) {}
};

// A sink that keeps its lines in order with a case-folded index over them.
class AddressList : public AddressSink {
 public:
  bool Contains(std::string_view address) override;
  void Append(std::string_view address) override;
  void Prefetch(std::span<const std::string_view> addresses) override;
  // A copy of the lines, in order.
  std::vector<std::string> lines() const;
  // Calls visit(line) for every line, in order, without copying.
  template <typename Visit>
  void ForEachLine(Visit&& visit) const {
    lines_.ForEach(std::forward<Visit>(visit));
  }
  void Clear();

 private:
  AddressIndex lines_;
};

// Scans text (UTF-8; an ill-formed sequence counts as U+FFFD) and delivers addresses to the
// sink, or, without a sink, appends each accepted address and CR LF to outputText (which is
// emptied first) with no duplicate test. Before each candidate it pumps UI events and returns
// when ClosingFlag, StopFlag or *stopRequest is set. Off the UI thread, where nothing runs in
// between, accepted addresses reach the sink a small group at a time, in order, each only while
// no stop is requested. Never throws.
void ExtractEmails(std::string_view text, AddressSink* sink, std::string& outputText,
                   const std::atomic<bool>* stopRequest = nullptr);

// ExtractEmails with a sink, for a caller that hands over one text in pieces: gives false when it
// ended early (a stop request or an error), so that the caller does not go on with the next
// piece. A candidate, however long, never ends it: each one is judged on its own.
bool ExtractEmailsPiece(std::string_view text, AddressSink& sink,
                        const std::atomic<bool>* stopRequest);

}  // namespace tessarine
