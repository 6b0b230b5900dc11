// Status, and Result<T> that holds either the value or the failure: how the engine and scan
// layers say that a call failed when the caller is to tell the user. The failure's text is what
// the user is shown, so the caller adds nothing to it. Plain values; any thread.
//
// Not every outcome below the window is such a failure. Each kind has one convention:
// - A failure the caller shows or prints: Status or Result<T> (OpenRegularFile, ReadFileBytes,
//   ReadTextFileLines, LoadTldLists, FolderScanWorkers::Start).
// - A failure that the behaviour keeps silent: an empty or false answer, never an error. A page
//   that cannot be fetched is empty text (HttpRequest, DownloadPage), a pattern that does not
//   compile matches nothing (RegexMatches, CompiledRegex), a file that cannot be read adds no
//   address (ScanFileForEmails), an exclusion file that cannot be read gives an empty list.
// - A read that fails part way through an open descriptor, after what came before it was used:
//   the errno value, 0 for none (ScanOpenFileForEmails, ScanOpenDocumentForEmails), or false
//   with errno set (WriteAll), as the C library reports it; the command line names the reason.
// - Exceptions: only for running out of room (std::bad_alloc; std::length_error from a full
//   AddressIndex), out of the calls whose header says so (ScanFolderTree, OrderedPool), and
//   InvalidMaskError from the literal WildcardMatches. ExtractEmails (which ends on a sink's
//   exception), the readers and ReadDocument never throw.
// - The read layer's readers report what they could read through ReaderOutput and end early
//   when it says so; a PDF laid out in a page process ends with a PdfPagesResult.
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
