// The PDF reader on documents that the test writes byte by byte: text, link annotations,
// damage, encryption. This executable creates no application object, as the command line
// does not: the reader must work without one and without a display.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "read/PdfReader.h"
#include "tests/read/OfficeTestSupport.h"

namespace tessarine {
namespace {

using testing::RecordingOutput;

struct PdfPage {
  std::string text;                // one line of Helvetica text
  std::vector<std::string> links;  // URI actions of link annotations
};

std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// A small, correct PDF: catalog, page tree, per page a content stream and its annotations,
// one standard font, a cross-reference table with the real offsets. trailerExtra goes into the
// trailer; extraObjects are numbered after the others.
std::string MakePdf(const std::vector<PdfPage>& pages, const std::string& trailerExtra = "",
                    const std::vector<std::string>& extraObjects = {}) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // page tree, once the pages are numbered
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const PdfPage& page : pages) {
    const std::string content = "BT /F1 12 Tf 72 720 Td (" + Escape(page.text) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    const size_t contentNumber = objects.size();
    std::string annots;
    for (const std::string& link : page.links) {
      objects.push_back(
          "<< /Type /Annot /Subtype /Link /Rect [72 600 300 620] /Border [0 0 0]"
          " /A << /S /URI /URI (" +
          Escape(link) + ") >> >>");
      annots += std::to_string(objects.size()) + " 0 R ";
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(contentNumber) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" + annots + "] >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  for (const std::string& extra : extraObjects) objects.push_back(extra);

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
         trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

const std::vector<PdfPage> kTwoPages = {
    {"Write to alice@example.com today", {"mailto:bob%40example.org", "https://example.com/"}},
    {"Second page: carol@example.net", {}},
};

RecordingOutput Read(const std::string& pdf) {
  RecordingOutput out;
  MakePdfReader()->Read(pdf, out);
  return out;
}

TEST(PdfReader, ReadsPagesInOrderWithTheirLinkTargets) {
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

TEST(PdfReader, StopsBetweenPages) {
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

TEST(PdfReader, DamagedOrEncryptedDocumentsGiveWhatCanBeRead) {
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
