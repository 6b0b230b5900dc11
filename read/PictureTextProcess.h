// Text in pictures, recognised in processes of our own (the program tessarine-ocr), one picture
// at a time each, with the same page-process machinery as PDF pages (read/PdfTextProcess.h): a
// picture that crashes the recognition or takes longer than the page time ends only its
// process, and Stop ends it at once. Each process recognises with one thread, so the scan's
// pool decides how many cores work. The picture reader calls it; any thread may call it.
//
// The protocol is the page process's (read/PdfTextProtocol.h) with a greeting of its own: the
// process is started with the languages as its one argument, and greets with kNoLanguage (then
// ends) when their data is not installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tessarine {

namespace ocrtext {
inline constexpr uint32_t kHello = 0x3152434F;       // "OCR1"
inline constexpr uint32_t kNoLanguage = 0x314C4E4F;  // "ONL1"
}  // namespace ocrtext

// Whether the text names languages as the recognition takes them: names of letters, digits, "_"
// and "-" (a script's data is "script/Latin"), joined by "+". Nothing else reaches the process,
// so a name can never point outside the folder of language data.
inline bool IsLanguageList(std::string_view languages) {
  if (languages.empty() || languages.size() > 256) return false;
  size_t nameStart = 0;
  for (size_t i = 0; i <= languages.size(); ++i) {
    const char c = i < languages.size() ? languages[i] : '+';
    if (c == '+') {
      const std::string_view name = languages.substr(nameStart, i - nameStart);
      if (name.empty() || name.front() == '/' || name.back() == '/') return false;
      nameStart = i + 1;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '_' && c != '-' && c != '/') return false;
  }
  return true;
}

// The budgets of one picture file: pictures larger than this are scaled down before they are
// recognised, and a file's pages after this many are not read.
inline constexpr uint64_t kMaxPicturePixels = 100'000'000;
inline constexpr uint32_t kMaxPicturePages = 2000;

// How long a new recognition process may take to greet (it loads the language data first), and
// how long it may take over one page: a page of 100 megapixels takes minutes on a slow core.
inline constexpr std::chrono::milliseconds kOcrGreeting = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kOcrPageTime = std::chrono::minutes(10);

enum class PictureTextResult {
  Read,        // the picture was read, whole or as far as it could be
  Stopped,     // stopped asked to stop, or page gave false: the process was ended
  NoProcess,   // no recognition process could be started
  NoLanguage,  // the data of the languages asked for is not installed
};

// Sends the picture to a recognition process for the languages ("eng", "eng+deu") and hands each
// page's text (UTF-8, "" for a page without text), in page order, to page, until it gives false;
// pages is told the number of pages before the first. stopped is asked every 20 ms while a page
// is recognised.
PictureTextResult ReadPictureTextInProcess(std::string_view bytes, const std::string& languages,
                                           const std::function<bool(std::string_view)>& page,
                                           const std::function<bool()>& stopped,
                                           const std::function<void(uint32_t)>& pages = {});

// The recognition program to start, as SetPdfTextProgram does for the page program: by default
// the one beside the running program or in <prefix>/libexec/tessarine; "" starts none. For tests.
void SetPictureTextProgram(const std::string& path,
                           std::chrono::milliseconds greeting = kOcrGreeting,
                           std::chrono::milliseconds pageTime = kOcrPageTime);

// Ends the idle recognition processes and waits for them. Runs by itself at exit.
void EndPictureTextProcesses();

}  // namespace tessarine
