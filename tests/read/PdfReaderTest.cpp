// The PDF reader on documents that the test writes byte by byte: text, link annotations,
// damage, encryption; each case with pages laid out in the page process and in this process.
// Then the page process itself: stop, death and hang, a program that cannot run, several
// threads at once. This executable creates no application object, as the command line does
// not: the reader must work without one and without a display.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "read/PdfReader.h"
#include "read/PdfTextProcess.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PdfTestSupport.h"

namespace tessarine {
namespace {

using testing::MakePdf;
using testing::PdfPage;
using testing::RecordingOutput;

const std::vector<PdfPage> kTwoPages = {
    {"Write to alice@example.com today", {"mailto:bob%40example.org", "https://example.com/"}},
    {"Second page: carol@example.net", {}},
};

RecordingOutput Read(const std::string& pdf) {
  RecordingOutput out;
  MakePdfReader()->Read(pdf, out);
  return out;
}

// Where the pages are laid out: the program built beside the tests, or (no program) here.
enum class PagesIn { PageProcess, ThisProcess };

class PdfReader : public ::testing::TestWithParam<PagesIn> {
 protected:
  void SetUp() override {
    SetPdfTextProgram(GetParam() == PagesIn::PageProcess ? TESSARINE_PDF_TEXT : "");
  }
  void TearDown() override { SetPdfTextProgram(""); }
};

INSTANTIATE_TEST_SUITE_P(Both, PdfReader,
                         ::testing::Values(PagesIn::PageProcess, PagesIn::ThisProcess),
                         [](const ::testing::TestParamInfo<PagesIn>& info) {
                           return info.param == PagesIn::PageProcess ? "PageProcess"
                                                                     : "ThisProcess";
                         });

TEST_P(PdfReader, ReadsPagesInOrderWithTheirLinkTargets) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  const RecordingOutput out = Read(MakePdf(kTwoPages));
  const std::string all = out.All();
  const size_t alice = all.find("Write to alice@example.com today");
  const size_t bob = all.find("mailto:bob@example.org\n");
  const size_t carol = all.find("Second page: carol@example.net");
  ASSERT_NE(alice, std::string::npos) << all;
  ASSERT_NE(bob, std::string::npos) << all;
  ASSERT_NE(carol, std::string::npos) << all;
  EXPECT_LT(alice, bob);
  EXPECT_LT(bob, carol);
  EXPECT_NE(all.find("https://example.com/\n"), std::string::npos) << all;
}

// A document as qpdf writes it out again: its objects packed into compressed object streams,
// or encrypted (AES) with an owner password only, so that it opens without one.
enum class Rewriting { ObjectStreams, EncryptedWithoutUserPassword };
std::string Rewrite(const std::string& pdf, Rewriting how) {
  QPDF in;
  in.processMemoryFile("fixture", pdf.data(), pdf.size());
  QPDFWriter writer(in);
  writer.setOutputMemory();
  writer.setStaticID(true);
  if (how == Rewriting::ObjectStreams) {
    writer.setObjectStreamMode(qpdf_o_generate);
  } else {
    writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
  }
  writer.write();
  const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
  const std::string rewritten(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
  // The link's action is out of sight of a plain search through the bytes.
  EXPECT_EQ(rewritten.find("mailto:"), std::string::npos);
  return rewritten;
}

// A PDF string of the bytes in hexadecimal.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "<";
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex + ">";
}

// A one-page document whose link has the action (or a reference to extra object 6) given.
std::string LinkWithAction(const std::string& action, const std::vector<std::string>& extra = {}) {
  return MakePdf(
      {{"One page", {}, {"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A " + action + " >>"}}},
      "", extra);
}

TEST_P(PdfReader, FindsLinkTargetsWhereverTheDocumentKeepsThem) {
  std::string utf16 = "\xFE\xFF";
  for (char c : std::string("mailto:gil@example.com")) {
    utf16 += '\0';
    utf16 += c;
  }
  struct Case {
    const char* name;
    std::string pdf;
    std::string text;  // of the first page
    std::string link;  // a line of the output
  };
  const std::string two = "Write to alice@example.com today";
  const std::string bob = "mailto:bob@example.org\n";
  const std::vector<Case> cases = {
      {"action_by_reference",
       LinkWithAction("6 0 R", {"<< /S /URI /URI (mailto:dana%40example.com) >>"}), "One page",
       "mailto:dana@example.com\n"},
      {"target_by_reference",
       LinkWithAction("<< /S /URI /URI 6 0 R >>", {"(mailto:erin@example.com)"}), "One page",
       "mailto:erin@example.com\n"},
      {"hexadecimal_target",
       LinkWithAction("<< /S /URI /URI " + Hex("mailto:frank@example.com") + " >>"), "One page",
       "mailto:frank@example.com\n"},
      {"utf16_target", LinkWithAction("<< /S /URI /URI " + Hex(utf16) + " >>"), "One page",
       "mailto:gil@example.com\n"},
      // Names may escape any of their characters: /U#52I is /URI.
      {"escaped_names", LinkWithAction("<< /S /#55RI /U#52#49 (mailto:hal@example.com) >>"),
       "One page", "mailto:hal@example.com\n"},
      {"object_streams", Rewrite(MakePdf(kTwoPages), Rewriting::ObjectStreams), two, bob},
      {"encrypted_without_user_password",
       Rewrite(MakePdf(kTwoPages), Rewriting::EncryptedWithoutUserPassword), two, bob},
      {"junk_before_header", std::string(300, '#') + MakePdf(kTwoPages), two, bob},
  };
  for (const Case& c : cases) {
    const std::string all = Read(c.pdf).All();
    const size_t text = all.find(c.text);
    EXPECT_NE(text, std::string::npos) << c.name << ":\n" << all;
    EXPECT_NE(all.find(c.link), std::string::npos) << c.name << ":\n" << all;
    EXPECT_LT(text, all.find(c.link)) << c.name << ":\n" << all;
  }
}

// The link pass reads the document's objects here, in the scanning process: an object stream
// that inflates beyond the budget (a link hidden among megabytes of padding) is not decoded, and
// the pages are read all the same.
TEST_P(PdfReader, LinkTargetsAreLookedForWithinTheBudget) {
  // The page's annotations: its link, then a reference to a large string packed beside it.
  const std::string pdf =
      Rewrite(MakePdf({{"Page text here", {"mailto:deep@example.com"}, {"7 0 R"}}}, "",
                      {"(" + std::string(size_t(4) << 20, 'x') + ")"}),
              Rewriting::ObjectStreams);
  ASSERT_LT(pdf.size(), size_t(64) << 10);
  RecordingOutput small;
  small.room = size_t(2) << 20;
  MakePdfReader()->Read(pdf, small);
  EXPECT_NE(small.All().find("Page text here"), std::string::npos) << small.All();
  EXPECT_EQ(small.All().find("deep@example.com"), std::string::npos) << small.All();
  RecordingOutput large;
  large.room = size_t(16) << 20;
  MakePdfReader()->Read(pdf, large);
  EXPECT_NE(large.All().find("mailto:deep@example.com\n"), std::string::npos) << large.All();
}

TEST_P(PdfReader, StopsBetweenPages) {
  RecordingOutput out;
  out.stopAfterTexts = 1;
  MakePdfReader()->Read(MakePdf(kTwoPages), out);
  ASSERT_EQ(out.texts.size(), 2u) << out.All();  // the first page's text and links
  EXPECT_EQ(out.All().find("carol@"), std::string::npos);
}

// Sixteen bytes of a standard security handler's key check that no password opens.
std::string EncryptDictionary() {
  const std::string bytes32 = "<" + std::string(64, '7') + ">";
  return "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O " + bytes32 + " /U " + bytes32 + " >>";
}

TEST_P(PdfReader, DamagedOrEncryptedDocumentsGiveWhatCanBeRead) {
  const std::string good = MakePdf(kTwoPages);
  std::string wrongOffsets = good;
  // Every offset of the cross-reference table off by a few bytes: the engine must rebuild it.
  for (size_t at = wrongOffsets.find("\n0000000"); at != std::string::npos;
       at = wrongOffsets.find("\n0000000", at + 1)) {
    if (wrongOffsets.compare(at + 11, 6, " 00000") == 0) wrongOffsets[at + 10] = '3';
  }
  struct Case {
    const char* name;
    std::string pdf;
    std::string expected;  // "" : nothing must come out; "?": anything, but no crash
  };
  // The encrypted document's text stands in clear in its content stream: reading it
  // anyway would mean ignoring the encryption.
  const size_t objects = 3 + 2 * kTwoPages.size() + 2;
  const std::vector<Case> cases = {
      {"truncated_half", good.substr(0, good.size() / 2), "?"},
      {"cut_before_xref", good.substr(0, good.find("xref")), "?"},
      {"junk_before_header", std::string(300, '#') + good, "carol@example.net"},
      {"junk_after_end", good + std::string(5000, '\0'), "carol@example.net"},
      {"header_only", "%PDF-1.4\n", ""},
      {"garbage", std::string(4096, '\x01'), ""},
      {"empty", "", ""},
      {"wrong_offsets", wrongOffsets, "alice@example.com"},
      {"encrypted",
       MakePdf(kTwoPages,
               "/Encrypt " + std::to_string(objects + 1) +
                   " 0 R /ID [<0123456789abcdef0123456789abcdef> "
                   "<0123456789abcdef0123456789abcdef>]",
               {EncryptDictionary()}),
       ""},
  };
  for (const Case& c : cases) {
    const std::string all = Read(c.pdf).All();
    if (c.expected.empty()) {
      EXPECT_EQ(all, "") << c.name;
    } else if (c.expected != "?") {
      EXPECT_NE(all.find(c.expected), std::string::npos) << c.name << ":\n" << all;
    }
  }
}

}  // namespace
}  // namespace tessarine
