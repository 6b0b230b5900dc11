/*
 * Hands a picture's bytes to a recognition process and passes the text of its pages on to the
 * read's output. When that ends for want of language data or of a process, the result goes to
 * notices shared by the whole program under one mutex, which print each message at most once.
 * Missing languages are also queued there until a caller takes them.
 */
#include "read/PictureReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "read/PictureTextProcess.h"
#include "read/ReadModule.h"

namespace tessarine {
namespace {

// What a run of the program has been told once, and the languages the window is still to name.
struct Notices {
  std::mutex mutex;
  bool standardError = true;               // guarded by mutex
  bool toldNoProgram = false;              // guarded by mutex
  std::vector<std::string> toldLanguages;  // guarded by mutex
  std::vector<std::string> untaken;        // guarded by mutex
};

Notices& TheNotices() {
  // Never deleted, so a thread still reading while the program exits finds the mutex alive.
  static Notices* const notices = new Notices();
  return *notices;
}

void NoteMissingLanguages(const std::string& languages) {
  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> lock(notices.mutex);
  // Lists are compared as whole strings: "eng+deu" and "deu+eng" are told separately.
  if (std::find(notices.toldLanguages.begin(), notices.toldLanguages.end(), languages) !=
      notices.toldLanguages.end()) {
    return;
  }
  notices.toldLanguages.push_back(languages);
  // Queued even when standard error is off; toldLanguages keeps the list after it is taken, so it
  // is not queued again.
  notices.untaken.push_back(languages);
  if (notices.standardError) {
    std::fprintf(stderr,
                 "%s: text in pictures cannot be read in \"%s\": its language data is missing "
                 "(install tesseract's language packages, tesseract-ocr-LANG)\n",
                 RunningProgramName().c_str(), languages.c_str());
  }
}

void NoteNoProgram() {
  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> lock(notices.mutex);
  if (notices.toldNoProgram) return;
  // Set even when nothing is printed, so turning standard error on later does not bring the
  // message back.
  notices.toldNoProgram = true;
  if (notices.standardError) {
    std::fprintf(stderr,
                 "%s: text in pictures cannot be read: its recognition process tessarine-ocr is "
                 "missing or does not start (install the package tessarine-ocr)\n",
                 RunningProgramName().c_str());
  }
}

class PictureReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    const std::string languages(out.PictureLanguages());
    if (languages.empty() || out.Stopped()) return;
    uint32_t pages = 0;
    uint32_t page = 0;
    const PictureTextResult result = ReadPictureTextInProcess(
        bytes, languages,
        [&](std::string_view text) {
          // Pages without text count too: if page 2 of 3 is empty, the last is still "page 3".
          ++page;
          if (pages > 1) out.Part("page " + std::to_string(page));
          if (!text.empty()) out.Text(text);
          return !out.Stopped();
        },
        [&] { return out.Stopped(); }, [&](uint32_t count) { pages = count; });
    if (pages > 1) out.Part("");
    NotePictureTextResult(result, languages);
  }
};

}  // namespace

std::unique_ptr<Reader> MakePictureReader() {
  return std::make_unique<PictureReader>();
}

void NotePictureTextResult(PictureTextResult result, const std::string& languages) {
  // Read and Stopped leave nothing to tell.
  if (result == PictureTextResult::NoLanguage) NoteMissingLanguages(languages);
  if (result == PictureTextResult::NoProcess) NoteNoProgram();
}

std::vector<std::string> TakeMissingPictureLanguages() {
  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> lock(notices.mutex);
  std::vector<std::string> taken;
  // The swap empties the queue under the lock, so two callers never get the same entry.
  taken.swap(notices.untaken);
  return taken;
}

void SetPictureNoticesOnStandardError(bool on) {
  Notices& notices = TheNotices();
  std::lock_guard<std::mutex> lock(notices.mutex);
  notices.standardError = on;
}

}  // namespace tessarine
