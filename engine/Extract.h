// ExtractEmails: the one routine that turns a text into addresses. It scans the text once, left
// to right, for the candidates that CandidatePattern finds, and hands each one that is valid,
// not excluded and new to the sink. Runs on the UI thread (pumping its events between
// candidates, so calls may nest) or on a worker; all of its state lives in the call and in the
// ExtractContext its caller gives it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AddressIndex.h"
#include "engine/EventPump.h"
#include "engine/StopToken.h"

namespace tessarine {

class ExcludeFilter;
class TldLists;

// What an extraction reads besides its text, copied by value: into each call, and into every
// worker of a scan. Made by the program that owns the lists and flags (the window, the command
// line) for each scan.
struct ExtractContext {
  // The top-level-domain lists that make an address valid; nullptr: none, no address is valid.
  std::shared_ptr<const TldLists> tlds;
  // The owner's exclusion filter, looked at in each candidate's turn, so that a scan follows the
  // switch and the list as they change; nullptr: nothing is excluded. Not owned: it outlives the
  // scan.
  const ExcludeFilter* exclude = nullptr;
  // Ends the scan between candidates (and between files, parts and pages); never by default.
  StopToken stop;
  // Runs the owner's pending window events between candidates; nothing by default, and nothing
  // on any thread but the window's.
  EventPump pump;
  // For the scans that read documents: the languages in which text in pictures is recognised
  // ("eng", "eng+deu"), "" when pictures are not read for their text (the default). The engine
  // itself never looks at it; it travels with the context into every worker.
  std::string pictureLanguages;
};

// The loose candidate pattern, compiled caseless, multi-line, UTF-8, any-newline. The product
// scans for it by hand; the tests hold the scan to the compiled pattern.
extern const std::string_view CandidatePattern;

// Receives accepted addresses. Contains: a line equal to the address with letter case ignored
// is already held (accepted addresses are ASCII, so A-Z equals a-z). Append: a new last line.
// Prefetch: a hint that these addresses are likely to be offered next, in this order; a sink may
// start loading what it will compare them with. Does nothing by default.
//
// A sink may also be told where its addresses come from. SourceBegins names the source of the
// texts extracted next (see SourceStep); texts that follow one another without a call belong to
// the same source, one after the other. TextEnds ends each extraction into the sink with the text
// it scanned: every address handed over during it was a view into that text, so a sink can tell
// where in the text each one stands. Both do nothing by default.
class AddressSink {
 public:
  enum class SourceStep {
    kNew,      // a file as shown, a URL, or "-" for standard input
    kNested,   // a file nested in a document: "bundle.zip!inner/letter.eml"
    kResumed,  // a document's reading comes back to a file it left for one nested in it (a
               // mail's text after an attachment): its text goes on where it stopped
  };

  virtual ~AddressSink() = default;
  virtual bool Contains(std::string_view address) = 0;
  virtual void Append(std::string_view address) = 0;
  virtual void Prefetch(std::span<const std::string_view> /*addresses*/) {}
  // The addresses named by the last Prefetch have been offered, those that were going to be:
  // a sink may hold what it was given since that Prefetch until then (or until the next
  // Prefetch), to take it all at once.
  virtual void GroupEnds() {}
  virtual void SourceBegins(std::string_view /*source*/, SourceStep /*step*/) {}
  virtual void TextEnds(std::string_view /*text*/) {}
  // True when Contains finds every address equal, letter case ignored, to one appended before,
  // and the sink takes nothing else from an address: then only the first occurrence of each
  // address can change it, and a reader on another thread may drop the others before they reach
  // it. A sink that counts occurrences or keeps its own duplicate test elsewhere says false.
  virtual bool KeepsFirstOccurrencesOnly() const { return false; }
};

// A sink that keeps its lines in order with a case-folded index over them.
class AddressList : public AddressSink {
 public:
  bool Contains(std::string_view address) override;
  void Append(std::string_view address) override;
  void Prefetch(std::span<const std::string_view> addresses) override;
  bool KeepsFirstOccurrencesOnly() const override { return true; }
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
// sink. Before each candidate it runs the context's pump and returns once its stop token is
// requested. Off the pump's thread, where nothing runs in between, accepted addresses reach the
// sink a small group at a time, in order, each only while no stop is requested. Never throws.
void ExtractEmails(std::string_view text, AddressSink& sink, const ExtractContext& context);

// ExtractEmails for a caller that hands over one text in pieces: gives false when it ended early
// (a stop request or an error), so that the caller does not go on with the next piece. A
// candidate, however long, never ends it: each one is judged on its own.
bool ExtractEmailsPiece(std::string_view text, AddressSink& sink, const ExtractContext& context);

}  // namespace tessarine
