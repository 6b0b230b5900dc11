// PDF pages laid out in processes of our own (the program tessarine-pdf-text), one document at a
// time each: PDFium serialises every call under one lock per process, so this is how PDFs on
// several threads are laid out at once; and a document that crashes PDFium or never ends takes
// down only its page process, which Stop ends at once. The PDF reader calls it; any thread may
// call it. Idle page processes wait in one list under a mutex of this file, for the next read.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "read/PictureTextProcess.h"

namespace tessarine {

enum class PdfPagesResult {
  Read,       // the document was read, whole or as far as it could be
  Stopped,    // stopped asked to stop, or page gave false: the process was ended
  NoProcess,  // no page process could be started: nothing was handed over
};

// Sends the document to a page process and hands each page's text (UTF-8, "" for a page
// without text), in page order, to page, until it gives false. stopped is asked before the
// first page, between pages and every 20 ms while a page is laid out. A page process that dies
// in the middle of a document, or takes longer than the page time over a page, leaves the
// pages it gave. On NoProcess the caller reads the pages
// itself (read/PdfPages.h).
// With drawEmptyPages, the page process draws the pages without text (read/PdfPages.h).
PdfPagesResult ReadPdfPagesInProcess(std::string_view bytes,
                                     const std::function<bool(std::string_view)>& page,
                                     const std::function<bool()>& stopped,
                                     bool drawEmptyPages = false);

// How long a new page process may take to greet: the real program greets within milliseconds,
// and a loaded machine reading its libraries from a cold disk may take seconds.
inline constexpr std::chrono::milliseconds kPdfTextGreeting = std::chrono::seconds(20);

// The processes of one helper program (read/PdfTextProcess.cpp).
struct PageProcesses;

// A document sent to a page process, whose pages come back while the caller goes on: how a
// reader lays out the PDFs nested in a document on further cores while it reads on. The job
// keeps a copy of the document, to send it again to a new process from the page after one that
// ended its process. One thread at a time. Destroying a job that has not handed over every page
// ends its process.
class PdfPagesJob {
 public:
  // Sends the document to a page process; nullptr when none could be started. stopped is asked
  // while a new process starts.
  static std::unique_ptr<PdfPagesJob> Start(std::string_view bytes,
                                            const std::function<bool()>& stopped,
                                            bool drawEmptyPages = false);
  ~PdfPagesJob();
  // Takes in, without waiting, the pages that have come; true once every page has (or the
  // process has died), when Finish will not wait.
  bool Ready();
  // Hands each page's text to page, in page order, waiting for those still to come, as
  // ReadPdfPagesInProcess does.
  PdfPagesResult Finish(const std::function<bool(std::string_view)>& page,
                        const std::function<bool()>& stopped);
  // How many jobs there are in the whole process, ReadPdfPagesInProcess's included: the page
  // processes that are busy or about to be.
  static unsigned Running();

  struct State;

 private:
  friend PdfPagesResult ReadPdfPagesInProcess(std::string_view,
                                              const std::function<bool(std::string_view)>&,
                                              const std::function<bool()>&, bool);
  friend PictureTextResult ReadPictureTextInProcess(std::string_view, const std::string&,
                                                    const std::function<bool(std::string_view)>&,
                                                    const std::function<bool()>&,
                                                    const std::function<void(uint32_t)>&);
  PdfPagesJob(PageProcesses& processes, std::string argument);
  // Start, on bytes that the caller keeps (copy false) or that the job copies.
  static std::unique_ptr<PdfPagesJob> StartOn(std::string_view bytes,
                                              const std::function<bool()>& stopped, bool copy,
                                              bool drawEmptyPages);
  // The same with a process of the program given, started with the argument; refused, when
  // given, tells whether nullptr came of a process that refused the argument.
  static std::unique_ptr<PdfPagesJob> StartWith(PageProcesses& processes,
                                                const std::string& argument, std::string_view bytes,
                                                const std::function<bool()>& stopped, bool copy,
                                                bool* refused);
  // Takes in what has come (waiting for something when wait, asking stopped); false when
  // stopped while it waited.
  bool TakeIn(bool wait, const std::function<bool()>& stopped);
  // Sends the document again to a new process, the last one having died before it answered;
  // false when stopped while it started.
  bool Resend(const std::function<bool()>& stopped);
  std::unique_ptr<State> state_;
};

// How long a page process may take over one page (or to take the document in) before it is
// given up: ended, with the pages that came kept. The engine lays out an ordinary page in
// milliseconds; this is for a process that stopped answering.
inline constexpr std::chrono::milliseconds kPdfPageTime = std::chrono::seconds(60);

// The page program to start: by default the one beside the running program, or else the one in
// <prefix>/libexec/tessarine for an installed program in <prefix>/bin; "" starts none. A
// process that has not greeted within greeting is given up, and pages are laid out in this
// process from then on; one that takes longer than pageTime over a page is given up. Ends the
// idle processes of the program before. For tests, whose programs live elsewhere.
void SetPdfTextProgram(const std::string& path,
                       std::chrono::milliseconds greeting = kPdfTextGreeting,
                       std::chrono::milliseconds pageTime = kPdfPageTime);

// Ends the idle page processes and waits for them. Runs by itself at exit; a program that
// leaves with _Exit calls it first, so that no page process outlives it.
void EndPdfTextProcesses();

}  // namespace tessarine
