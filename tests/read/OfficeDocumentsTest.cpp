// The office, EPUB and PDF readers as the read layer calls them: recognised by content, nested
// in archives and mail, their nested files (EPUB pages) read in turn by the HTML reader, and
// every text run through the extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/read/MailFixtures.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/read/ReadTest.h"

namespace tessarine {
namespace {

using testing::Lines;
using testing::MakePdf;
using testing::MakeZip;

// Builds documents in memory, passes each to the fixture's Read under a file name, and compares
// the addresses found with those planted in it. Docx and Epub supply two containers; the test
// packs them with a PDF and a spreadsheet into one zip, then sends the same PDF bytes through a
// mail message. Several addresses are split between elements or percent-encoded in a link target,
// so a plain search of the unpacked bytes would miss them.
class OfficeDocuments : public testing::ReadTest {};

std::string Docx() {
  return MakeZip({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                  {"word/document.xml",
                   "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Mail "
                   "ada@</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>example.com</w:t></w:r></w:p>"
                   "</w:body></w:document>"}});
}

// The manifest lists page a before page z and the spine lists them the other way round, so finding
// first@ before second@ shows that the spine decides. The second address stands only in a link
// target, where %40 must be decoded to an at sign.
std::string Epub() {
  return MakeZip(
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml",
        "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"b.opf\"/>"
        "</rootfiles></container>"},
       {"b.opf",
        "<?xml version=\"1.0\"?><package><manifest><item id=\"a\" href=\"a.xhtml\"/>"
        "<item id=\"z\" href=\"z.xhtml\"/></manifest><spine><itemref idref=\"z\"/>"
        "<itemref idref=\"a\"/></spine></package>"},
       {"a.xhtml",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>"
        "<a href=\"mailto:second%40example.org\">write</a></p></body></html>"},
       {"z.xhtml",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>first"
        "@example.org</p></body></html>"}});
}

TEST_F(OfficeDocuments, ReadInsideArchivesAndMail) {
  const std::string pdf = MakePdf({{"Scan for pat@example.net", {"mailto:quinn%40example.net"}}});
  // The spreadsheet is a zip of its own with content.xml as its single member and no mimetype
  // entry, and a span splits its address.
  const std::string bundle = MakeZip({{"letter.docx", Docx()},
                                      {"book.epub", Epub()},
                                      {"scan.pdf", pdf},
                                      {"sheet.ods", MakeZip({{"content.xml",
                                                              "<?xml version=\"1.0\"?><o><text:p "
                                                              "xmlns:text=\"t\">ods@<text:span>"
                                                              "example.com</text:span></text:p>"
                                                              "</o>"}})}});
  const auto result = Read("bundle.zip", bundle);
  // The expected order is that of the members in the bundle and, inside the book, that of its
  // spine.
  EXPECT_EQ(result.found, (Lines{"ada@example.com", "first@example.org", "second@example.org",
                                 "pat@example.net", "quinn@example.net", "ods@example.com"}));
  EXPECT_EQ(result.SourcesOf("ada@"), std::vector<std::string>{"bundle.zip!letter.docx"});
  // Each level of nesting adds a part after an exclamation mark. A page of the book counts as a
  // level, while the docx text is credited to letter.docx and not to the XML part inside it.
  EXPECT_EQ(result.SourcesOf("first@"), std::vector<std::string>{"bundle.zip!book.epub!z.xhtml"});

  // The same PDF as a mail attachment, in base64.
  const std::string base64 = testing::Base64(pdf);
  const std::string mail =
      "From: sender@example.com\r\nTo: rcpt@example.com\r\nSubject: scan\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
      "see attached\r\n--b\r\nContent-Type: application/pdf; name=\"scan.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      base64 + "\r\n--b--\r\n";
  const auto fromMail = Read("mail.eml", mail);
  // The mail headers hold addresses too, so the two from the PDF are looked up one by one instead
  // of comparing the whole list.
  EXPECT_NE(std::find(fromMail.found.begin(), fromMail.found.end(), "pat@example.net"),
            fromMail.found.end());
  EXPECT_NE(std::find(fromMail.found.begin(), fromMail.found.end(), "quinn@example.net"),
            fromMail.found.end());
}

}  // namespace
}  // namespace tessarine
