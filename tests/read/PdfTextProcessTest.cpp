// The page processes that lay out PDF pages: the real program on several threads at once, one
// that dies while idle, and stand-in programs (small scripts) that hang, die in the middle of a
// document, speak nonsense or cannot run at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "read/PdfReader.h"
#include "read/PdfTextProcess.h"
#include "read/PictureTextProcess.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using testing::Children;
using testing::MakePdf;
using testing::NoChildLeft;
using testing::RecordingOutput;
using testing::TempDir;

struct Pages {
  PdfPagesResult result;
  std::vector<std::string> texts;
};

Pages ReadPages(
    const std::string& pdf, const std::function<bool()>& stopped = [] { return false; }) {
  Pages pages;
  pages.result = ReadPdfPagesInProcess(
      pdf,
      [&](std::string_view text) {
        pages.texts.emplace_back(text);
        return true;
      },
      stopped);
  return pages;
}

// A zlib stream of a line of text followed by `megabytes` MiB of spaces, small because after a
// full flush the compressed bytes of each MiB are the same. Left without its end: no reader gets
// that far.
std::string InflatingContent(size_t megabytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  const auto compress = [&z](const std::string& in) {
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string stream = compress("BT /F1 12 Tf 72 720 Td (bomb@example.com) Tj ET\n");
  const std::string spaces(1 << 20, ' ');
  const std::string block = compress(spaces);
  EXPECT_EQ(compress(spaces), block);
  for (size_t i = 0; i < megabytes; ++i) stream += block;
  deflateEnd(&z);
  return stream;
}

class PdfTextProcess : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPdfTextProgram("");
    EXPECT_TRUE(NoChildLeft());
  }

  // A stand-in page program: bash running script, after it has greeted as the real one does
  // (unless it is not to).
  std::string Program(const std::string& script, bool greets = true) {
    const std::string path =
        dir_.Write("program" + std::to_string(++programs_),
                   "#!/bin/bash\n" + std::string(greets ? "printf 'TPT1'\n" : "") + script + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempDir dir_;
  int programs_ = 0;
};

TEST_F(PdfTextProcess, ReadsOnSeveralThreadsAtOnceEachItsOwnDocument) {
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int n = 0; n < 5; ++n) {
        const std::string name = "t" + std::to_string(t) + "n" + std::to_string(n);
        const Pages pages = ReadPages(MakePdf(
            {{"first " + name + "@example.com", {}}, {"second " + name + "@example.org", {}}}));
        if (pages.result != PdfPagesResult::Read || pages.texts.size() != 2 ||
            pages.texts[0].find(name + "@example.com") == std::string::npos ||
            pages.texts[1].find(name + "@example.org") == std::string::npos) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // Idle processes wait for the next document, and end when asked.
  EXPECT_FALSE(Children().empty());
  EndPdfTextProcesses();
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PdfTextProcess, ANewProcessTakesOverFromOneThatEnded) {
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  const std::string pdf = MakePdf({{"one@example.com", {}}, {"two@example.com", {}}});
  ASSERT_EQ(ReadPages(pdf).texts.size(), 2u);
  // Killed from outside while idle.
  const std::vector<pid_t> idle = Children();
  ASSERT_EQ(idle.size(), 1u);
  ::kill(idle[0], SIGKILL);
  Pages pages = ReadPages(pdf);
  EXPECT_EQ(pages.result, PdfPagesResult::Read);
  EXPECT_EQ(pages.texts.size(), 2u);
  // Ended by a reader that wanted one page only: the next document gets a new process.
  int given = 0;
  EXPECT_EQ(ReadPdfPagesInProcess(
                pdf, [&](std::string_view) { return ++given < 1; }, [] { return false; }),
            PdfPagesResult::Stopped);
  EXPECT_EQ(given, 1);
  pages = ReadPages(pdf);
  EXPECT_EQ(pages.texts.size(), 2u);
}

TEST_F(PdfTextProcess, ADocumentThatInflatesFarBeyondItsSizeEndsOnlyItsOwnProcess) {
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  // 1 MB that the PDF engine would inflate to a gigabyte held in memory at once.
  const std::string bomb = MakePdf({{"", {}, {}, InflatingContent(1024), "/Filter /FlateDecode"}});
  ASSERT_LT(bomb.size(), size_t(2) << 20);
  EXPECT_EQ(ReadPages(bomb).result, PdfPagesResult::Read);
  // Every page process has ended and been waited for: the largest of them stayed far below.
  EndPdfTextProcesses();
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 512 * 1024) << "KiB";
  // The next document gets a process of its own, as usual.
  const Pages after = ReadPages(MakePdf({{"after@example.com", {}}}));
  ASSERT_EQ(after.texts.size(), 1u);
  EXPECT_NE(after.texts[0].find("after@example.com"), std::string::npos);
}

TEST_F(PdfTextProcess, StandInsThatMisbehave) {
  const std::string pdf = MakePdf({{"inside@example.com", {}}});
  // Reads the whole document before it answers, as the real program does.
  const std::string readDocument = "head -c " + std::to_string(12 + pdf.size()) + " >/dev/null\n";
  struct Case {
    const char* name;
    std::string program;
    PdfPagesResult result;
    std::vector<std::string> texts;
    // Short only where the greeting never comes: a loaded machine may start bash slowly.
    std::chrono::milliseconds greeting = kPdfTextGreeting;
  };
  const std::vector<Case> cases = {
      {"missing", dir_ / "no-such-program", PdfPagesResult::NoProcess, {}},
      {"cannot_run", Program("exit 1", false), PdfPagesResult::NoProcess, {}},
      {"greets_wrongly",
       Program("printf 'HTTP'; exec sleep 100", false),
       PdfPagesResult::NoProcess,
       {}},
      {"dies_after_a_page",
       Program(readDocument + "printf '\\x01\\x00\\x00\\x00\\x11\\x00\\x00\\x00first@example.com'"),
       PdfPagesResult::Read,
       {"first@example.com"}},
      {"page_beyond_any_size",
       Program(readDocument + "printf '\\x01\\x00\\x00\\x00\\xfe\\xff\\xff\\x7f'; exec sleep 100"),
       PdfPagesResult::Read,
       {}},
  };
  for (const Case& c : cases) {
    SetPdfTextProgram(c.program, c.greeting);
    const Pages pages = ReadPages(pdf);
    EXPECT_EQ(pages.result, c.result) << c.name;
    EXPECT_EQ(pages.texts, c.texts) << c.name;
    // Without a page process the reader lays the pages out itself.
    if (c.result == PdfPagesResult::NoProcess) {
      RecordingOutput out;
      MakePdfReader()->Read(pdf, out);
      EXPECT_NE(out.All().find("inside@example.com"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(NoChildLeft()) << c.name;
  }
}

// The link targets come from the document's objects in this process: a page process that dies
// before a page's text has come loses that text only, never the page's links. (The stand-in
// says the document has one page, so that it is not asked again for the others.)
TEST_F(PdfTextProcess, LinkTargetsOutliveAPageProcessThatDies) {
  const std::string pdf = MakePdf({{"first@example.com", {"mailto:one@example.org"}},
                                   {"second@example.com", {"mailto:two@example.org"}},
                                   {"third@example.com", {"mailto:three@example.org"}}});
  const std::string readDocument = "head -c " + std::to_string(12 + pdf.size()) + " >/dev/null\n";
  SetPdfTextProgram(
      Program(readDocument + "printf '\\x01\\x00\\x00\\x00\\x05\\x00\\x00\\x00page1'"));
  RecordingOutput out;
  MakePdfReader()->Read(pdf, out);
  EXPECT_EQ(out.texts,
            (std::vector<std::string>{"page1", "mailto:one@example.org\n",
                                      "mailto:two@example.org\n", "mailto:three@example.org\n"}));
}

// A page that makes the engine ask for more memory than the page process may have (a tiny
// document whose page is four thousand million points wide) ends that process: that page is
// lost, the pages around it are read by a new process, and nothing of the engine's or the
// library's reaches the user's terminal.
TEST_F(PdfTextProcess, APageThatEndsItsProcessLosesThatPageOnly) {
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  testing::PdfPage huge{"huge@example.com", {}};
  huge.mediaBox = "2147483648 0 612 792";
  const std::string pdf = MakePdf({{"before@example.com", {}}, huge, {"after@example.com", {}}});
  ASSERT_LT(pdf.size(), 4096u);
  const std::string errors = dir_ / "stderr";
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  const Pages pages = ReadPages(pdf);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(pages.result, PdfPagesResult::Read);
  ASSERT_EQ(pages.texts.size(), 3u);
  EXPECT_NE(pages.texts[0].find("before@example.com"), std::string::npos);
  EXPECT_NE(pages.texts[2].find("after@example.com"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(errors), 0u);
}

// Dead before it answered: a new process is started for the document, and a stop while that one
// is still starting ends the job.
TEST_F(PdfTextProcess, AStopWhileTheDocumentGoesToANewProcess) {
  const std::string pdf = MakePdf({{"again@example.com", {}}});
  const std::string started = dir_ / "started";
  const std::string readDocument = "head -c " + std::to_string(12 + pdf.size()) + " >/dev/null\n";
  // Answers its first document with one page, then dies on the second unanswered; started
  // again, it is slow to greet.
  const std::string program =
      dir_.Write("slow-again", "#!/bin/bash\n[ -e '" + started +
                                   "' ] && sleep 5 </dev/null >/dev/null 2>&1\ntouch '" + started +
                                   "'\nprintf 'TPT1'\n" + readDocument +
                                   "printf '\\x01\\x00\\x00\\x00\\x04\\x00\\x00\\x00page'\n"
                                   "printf '\\xff\\xff\\xff\\xff'\n" +
                                   readDocument);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  SetPdfTextProgram(program);
  ASSERT_EQ(ReadPages(pdf).texts, std::vector<std::string>{"page"});
  std::unique_ptr<PdfPagesJob> job = PdfPagesJob::Start(pdf, [] { return false; });
  ASSERT_TRUE(job);
  // It has read the document and died: a look that does not wait leaves the new start to the
  // wait.
  const std::vector<pid_t> children = Children();
  ASSERT_EQ(children.size(), 1u);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, children[0], &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(job->Ready());
  std::vector<std::string> texts;
  EXPECT_EQ(job->Finish(
                [&](std::string_view text) {
                  texts.emplace_back(text);
                  return true;
                },
                [] { return true; }),
            PdfPagesResult::Stopped);
  EXPECT_TRUE(texts.empty());
  job.reset();
}

// A recognition program that refuses its languages greets so and ends at once: its greeting and
// its end often come in one read. Each start must still be told apart from a program that cannot
// start, whatever comes first; each round asks for languages of its own, as a refusal is kept.
TEST_F(PdfTextProcess, AGreetingFollowedAtOnceByTheEndIsHeard) {
  const std::string program = dir_.Write("no-language", "#!/bin/bash\nprintf 'ONL1'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  SetPictureTextProgram(program);
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(ReadPictureTextInProcess(
                  "picture", "lang" + std::to_string(round), [](std::string_view) { return true; },
                  [] { return false; }),
              PictureTextResult::NoLanguage)
        << round;
  }
  SetPictureTextProgram("");
}

// A page process that stops answering (stopped, or a page that never ends in the engine) is
// given up once a page takes longer than the limit: what came stays, and the next document
// gets a new process.
TEST_F(PdfTextProcess, APageProcessThatStopsAnsweringIsGivenUp) {
  const std::string pdf = MakePdf({{"one@example.com", {}}, {"two@example.com", {}}});
  const std::string readDocument = "head -c " + std::to_string(12 + pdf.size()) + " >/dev/null\n";
  SetPdfTextProgram(
      Program(readDocument +
              "printf '\\x02\\x00\\x00\\x00\\x05\\x00\\x00\\x00page1'\nkill -STOP $$"),
      kPdfTextGreeting, std::chrono::milliseconds(300));
  // Asked to stop only long after the limit: a wait without end shows as Stopped.
  const auto start = std::chrono::steady_clock::now();
  const Pages pages = ReadPages(
      pdf, [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(60); });
  EXPECT_EQ(pages.result, PdfPagesResult::Read);
  EXPECT_EQ(pages.texts, std::vector<std::string>{"page1"});
  EXPECT_TRUE(NoChildLeft());
  // An idle process that was stopped meanwhile is given up too, and the document read anew.
  SetPdfTextProgram(TESSARINE_PDF_TEXT, kPdfTextGreeting, std::chrono::milliseconds(5000));
  ASSERT_EQ(ReadPages(pdf).texts.size(), 2u);
  const std::vector<pid_t> idle = Children();
  ASSERT_EQ(idle.size(), 1u);
  ::kill(idle[0], SIGSTOP);
  const Pages again = ReadPages(pdf);
  EXPECT_EQ(again.result, PdfPagesResult::Read);
  EXPECT_EQ(again.texts.size(), 2u);
}

TEST_F(PdfTextProcess, StopEndsAProcessThatNeverAnswers) {
  const std::string pdf = MakePdf({{"never@example.com", {}}});
  SetPdfTextProgram(Program("exec sleep 100"));
  int questions = 0;
  // Asked before the document is sent, and again while no page comes.
  const Pages pages = ReadPages(pdf, [&] { return ++questions > 3; });
  EXPECT_EQ(pages.result, PdfPagesResult::Stopped);
  EXPECT_TRUE(pages.texts.empty());
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace tessarine
