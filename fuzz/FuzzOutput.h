// What the fuzz targets of single readers share: the output a reader hands its texts and nested
// files to, under the budget a whole read would give it (the input's size times the expansion
// factor, spent by texts and nested files as ReadDocument spends it), so that a reader is
// fuzzed at the real limits. Nested files are looked at, not read further: the document target
// covers nesting. Built with TESSARINE_FUZZ_CHECK_UTF8, a text that is not UTF-8, as the readers
// promise, ends the run as a fault. One fuzzing thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/Text.h"
#include "read/Documents.h"
#include "read/PdfTextProcess.h"
#include "read/Reader.h"

namespace tessarine::fuzzing {

// Where Touch leaves its sum, so that the compiler cannot leave the reading out.
inline volatile unsigned char touched = 0;

// Reads every byte, so that the sanitizers see the whole of what was handed over.
inline void Touch(std::string_view bytes) {
  unsigned char sum = 0;
  for (char c : bytes) sum += static_cast<unsigned char>(c);
  touched = sum;
}

inline std::string_view AsBytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// How long a page process may take over one PDF page here. The product's minute is for a page
// that never ends; an input may restart its page process several times, and the whole input
// must stay within the fuzzer's time for one input, on a loaded machine, under the sanitizers.
inline constexpr std::chrono::seconds kFuzzPdfPageTime{15};

// The readers' one-time set-up, before the first input (several targets share libraries).
inline void PrepareOnce() {
  static const bool prepared = [] {
    PrepareDocumentReaders();
    // The page process built beside the fuzz targets, as the product finds its own.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
      SetPdfTextProgram((self.parent_path() / "tessarine-pdf-text").string(), kPdfTextGreeting,
                        kFuzzPdfPageTime);
    }
    return true;
  }();
  (void)prepared;
}

class BudgetOutput final : public ReaderOutput {
 public:
  explicit BudgetOutput(size_t inputSize) : budget_(uint64_t(inputSize) * kMaxExpansion) {}

  void Text(std::string_view utf8) override {
#if TESSARINE_FUZZ_CHECK_UTF8
    if (!IsValidUtf8(utf8)) __builtin_trap();
#endif
    Touch(utf8);
    Charge(utf8.size());
  }
  bool File(std::string_view name, std::string_view bytes) override {
    Touch(name);
    if (ended_) return false;
    if (bytes.size() > Room()) return true;
    Touch(bytes);
    Charge(bytes.size());
    return !ended_;
  }
  size_t Room() const override {
    return ended_ ? 0 : static_cast<size_t>(budget_);
  }
  bool Stopped() override {
    return ended_;
  }

 private:
  void Charge(size_t bytes) {
    if (bytes >= budget_) {
      budget_ = 0;
      ended_ = true;
    } else {
      budget_ -= bytes;
    }
  }

  uint64_t budget_;
  bool ended_ = false;
};

// Reads the input with the reader, as ReadDocument would at the top level.
inline void ReadWith(const Reader& reader, std::string_view bytes) {
  BudgetOutput out(bytes.size());
  try {
    reader.Read(bytes, out);
  } catch (...) {
    // ReadDocument keeps what a reader gave before it ran out of memory; nothing else throws.
  }
}

// The texts of a whole read, every byte of them touched (and checked as UTF-8 where asked).
class TouchTexts final : public DocumentTexts {
 public:
  bool Text(std::string_view source, std::string_view utf8) override {
#if TESSARINE_FUZZ_CHECK_UTF8
    if (!IsValidUtf8(utf8)) __builtin_trap();
#endif
    Touch(source);
    Touch(utf8);
    return true;
  }
};

// A whole read of the bytes as the kind given, through the one recursion and its real budgets.
inline void ReadAsKind(DocumentKind kind, const uint8_t* data, size_t size) {
  PrepareOnce();
  TouchTexts texts;
  ReadDocumentAs(kind, "input", AsBytes(data, size), DocumentOptions{}, texts);
}

}  // namespace tessarine::fuzzing
