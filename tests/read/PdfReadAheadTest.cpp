// PDFs nested in archives and mail are laid out ahead by page processes while the container is
// read on: the texts still come out in document order, from the same sources, exactly as when
// every PDF is read in turn in this process; a stop ends the PDFs still being laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "read/Documents.h"
#include "read/PdfTextProcess.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/MailFixtures.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/support/RunProgram.h"

namespace tessarine {
namespace {

using testing::Base64;
using testing::Container;
using testing::MakeArchive;
using testing::MakePdf;

struct Recorded : DocumentTexts {
  std::vector<std::pair<std::string, std::string>> texts;
  unsigned mostJobs = 0;  // page-process jobs seen at once
  size_t stopAfter = 0;   // 0: never
  bool Text(std::string_view source, std::string_view utf8) override {
    texts.emplace_back(source, utf8);
    mostJobs = std::max(mostJobs, PdfPagesJob::Running());
    return stopAfter == 0 || texts.size() < stopAfter;
  }
};

// A PDF of `pages` pages, each naming its document and page.
std::string Pdf(const std::string& name, int pages) {
  std::vector<testing::PdfPage> all;
  for (int page = 1; page <= pages; ++page) {
    all.push_back({name + ".p" + std::to_string(page) + "@example.com",
                   page == 1 ? std::vector<std::string>{"mailto:" + name + ".link@example.org"}
                             : std::vector<std::string>{}});
  }
  return MakePdf(all);
}

std::string Attachment(const std::string& name, const std::string& bytes) {
  return "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
         name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(bytes);
}

// A bundle in which PDFs stand between texts at every level: in the archive, in an archive in
// it, and attached to the messages of an mbox in it.
std::string Bundle() {
  std::string mbox;
  for (int message = 1; message <= 3; ++message) {
    const std::string n = std::to_string(message);
    mbox += "From sender" + n +
            "@example.com Mon Jan  1 00:00:00 2024\n"
            "From: m" +
            n +
            "@example.com\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
            "--b\r\nContent-Type: text/plain\r\n\r\nbefore" +
            n + "@example.com\r\n" + Attachment("m" + n + ".pdf", Pdf("mail" + n, 3)) +
            "--b\r\nContent-Type: text/plain\r\n\r\nafter" + n + "@example.com\r\n--b--\r\n\n";
  }
  const std::string inner = MakeArchive(Container::Zip, {{"deep1.pdf", Pdf("deep1", 2)},
                                                         {"deep.txt", "deep@example.com\n"},
                                                         {"deep2.pdf", Pdf("deep2", 4)}});
  return MakeArchive(Container::TarGz, {{"a.txt", "a@example.com\n"},
                                        {"one.pdf", Pdf("one", 5)},
                                        {"b.txt", "b@example.com\n"},
                                        {"inner.zip", inner},
                                        {"two.pdf", Pdf("two", 1)},
                                        {"three.pdf", Pdf("three", 2)},
                                        {"inbox.mbox", mbox},
                                        {"z.txt", "z@example.com\n"}});
}

Recorded Read(const std::string& bytes, size_t stopAfter = 0) {
  Recorded out;
  out.stopAfter = stopAfter;
  ReadDocument("bundle.tar.gz", bytes, {}, out);
  return out;
}

class PdfReadAhead : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPdfTextProgram("");
    EXPECT_EQ(PdfPagesJob::Running(), 0u);
    EXPECT_TRUE(testing::NoChildLeft());
  }
};

TEST_F(PdfReadAhead, TextsComeInDocumentOrderAsWhenReadInTurn) {
  const std::string bundle = Bundle();
  SetPdfTextProgram("");
  const Recorded inTurn = Read(bundle);
  ASSERT_EQ(inTurn.mostJobs, 0u);
  // Every PDF's pages are there, and the texts around them.
  std::string all;
  for (const auto& [source, text] : inTurn.texts) all += source + ": " + text + "\n";
  for (const char* expected :
       {"bundle.tar.gz!one.pdf: one.p5@example.com", "bundle.tar.gz!inner.zip!deep2.pdf: deep2.p4",
        "bundle.tar.gz!inbox.mbox!m3.pdf: mail3.p3", "bundle.tar.gz!inbox.mbox: after3@",
        "bundle.tar.gz!z.txt: z@example.com", "mailto:two.link@example.org"}) {
    EXPECT_NE(all.find(expected), std::string::npos) << expected << " in\n" << all;
  }

  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  const Recorded ahead = Read(bundle);
  EXPECT_EQ(ahead.texts, inTurn.texts);
  // Several PDFs were laid out at once.
  EXPECT_GE(ahead.mostJobs, 2u);
  EndPdfTextProcesses();
}

TEST_F(PdfReadAhead, AStopEndsThePdfsBeingLaidOut) {
  const std::string bundle = Bundle();
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  const Recorded whole = Read(bundle);
  for (size_t stopAfter : {size_t(1), size_t(2), size_t(7), whole.texts.size() / 2}) {
    const Recorded stopped = Read(bundle, stopAfter);
    ASSERT_EQ(stopped.texts.size(), stopAfter);
    EXPECT_TRUE(std::equal(stopped.texts.begin(), stopped.texts.end(), whole.texts.begin()));
    EXPECT_EQ(PdfPagesJob::Running(), 0u) << stopAfter;
  }
  EndPdfTextProcesses();
}

}  // namespace
}  // namespace tessarine
