// Binary files of no kind with a reader of their own (programs, libraries, database and index
// files, memory dumps): their runs of printable text, as `strings` shows them. Three kinds of run,
// each at least kMinRunChars characters: 8-bit runs (printable ASCII, tab, and well-formed UTF-8
// sequences), and UTF-16 little- and big-endian runs at either byte alignment (printable ASCII,
// tab and the rest of Latin-1). Where a UTF-16 run of one byte order and one of the
// other overlap (the same text seen one byte off), the longer is kept. Runs come out in the
// order they start in the file, one per line. PrintableRuns works on a stream a piece at a
// time, in bounded memory, so a file of any size is read without being held: the scan sources
// feed outer files from disk, the reader feeds nested ones from memory. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/Reader.h"

namespace tessarine {

inline constexpr size_t kMinRunChars = 4;

class PrintableRuns {
 public:
  // Receives the runs found so far, in file order, joined by line breaks; false to end.
  using Emit = std::function<bool(std::string_view)>;

  PrintableRuns();
  ~PrintableRuns();
  PrintableRuns(const PrintableRuns&) = delete;
  PrintableRuns& operator=(const PrintableRuns&) = delete;

  // The next bytes of the stream. Hands out the runs that are complete and ordered; gives false
  // when emit asked to end.
  bool Feed(std::string_view bytes, const Emit& emit);
  // The end of the stream: the runs still open are complete.
  bool Finish(const Emit& emit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::unique_ptr<Reader> MakeBinaryReader();

}  // namespace tessarine
