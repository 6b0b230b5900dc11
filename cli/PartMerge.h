// tessarine-cli's merge: partial results that tessarine-cli wrote (text, csv or jsonl), read back
// one after the other into one result, as if one run had read all their sources in that order:
// each address keeps its first spelling, source, line and offset; its counts are added up;
// letter case is ignored as by every sink. A part is read as a stream: what is held is the set of
// distinct addresses, never a part. Main thread only (or any one thread: nothing is shared).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/AddressReport.h"
#include "engine/Extract.h"

namespace tessarine {

enum class PartFormat { kText, kCsv, kJsonl };

// Why a part cannot be merged: the line it is on (from 1; 0 for the part as a whole), what is
// wrong, and the exit status it calls for (2: not a part of the format; 1: a read that failed).
struct PartProblem {
  uint64_t line = 0;
  std::string what;
  int status = 2;
};

// Reads bytes into buffer (at most size); gives how many, 0 at the end, -1 with errno set.
using PartRead = std::function<ssize_t(char* buffer, size_t size)>;

class PartMerger {
 public:
  // Text parts go into list, csv and jsonl parts into report; the caller writes the one it
  // asked for.
  PartMerger(PartFormat format, AddressList& list, AddressReport& report);

  // Reads one part to its end and merges it after the parts before it. False when it is not a
  // whole part of the format, problem() then saying where and why; what it held before the
  // damage may have been merged, so the caller prints nothing after a false.
  bool Merge(const PartRead& read);
  const PartProblem& problem() const { return problem_; }

 private:
  bool MergeLine(std::string_view line);
  bool MergeTextLine(std::string_view line);
  bool MergeCsvRecord(std::string_view record);
  bool MergeJsonLine(std::string_view line);
  bool Fail(std::string what);

  PartFormat format_;
  AddressList& list_;
  AddressReport& report_;
  PartProblem problem_;
  uint64_t line_ = 0;        // the line being read in the current part, from 1
  uint64_t recordLine_ = 0;  // the line a CSV record that spans lines began on
  std::string record_;       // a CSV record read so far, while a quoted field spans lines
  std::string fields_[5];    // the fields of the last CSV record, reused
  std::string buffer_;       // what each read brings, reused from part to part
};

}  // namespace tessarine
