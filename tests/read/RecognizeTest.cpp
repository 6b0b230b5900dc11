// RecognizeDocument: content decides, the name only where content leaves it open.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "read/Recognize.h"
#include "tests/read/ArchiveFixtures.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::Container;
using testing::MakeArchive;

// One input and the kind it must be told as. Rows often share their bytes or their name and differ
// in the other, which shows which of the two decided.
struct RecognizeCase {
  // Becomes the name of the test, so it must be unique and made of letters, digits and underscores
  // only.
  const char* label;
  // May be empty: then the content has to decide alone, as for the mail that is known by its
  // header lines.
  std::string name;
  // Often holds zero bytes, so a row has to build it from an s literal or with an explicit length;
  // a plain literal would be cut at its first zero. The SQLite row gives 16 for 15 characters and
  // the zero that belongs to the signature.
  std::string bytes;
  DocumentKind kind;
};

class Recognize : public ::testing::TestWithParam<RecognizeCase> {};

// Runs once for each row of kCases. Nothing is read or extracted here; a row checks the decision
// alone.
TEST_P(Recognize, Kind) {
  const RecognizeCase& c = GetParam();
  // Compares names and not the enum values, so that a failure prints words instead of numbers.
  EXPECT_EQ(KindName(RecognizeDocument(c.name, c.bytes)), KindName(c.kind));
}

// Plain text with an address but no header line, markup or signature, so a kind other than Text
// can come only from the name or from the container around it. It must stand before kCases, which
// copies it while the globals of this file are initialised in order.
const std::string kNote = "write to a@example.com\n";

// The near misses matter as much as the hits: BEGIN:VCARDS is one letter too long for a vCard, 412
// followed by ordinary text is no Emlx, and notes.eml without a header stays Text. The same zip of
// a.txt is Docx, Ods or Archive by its name alone. In the UTF-16 row the literal is split after
// \xFE because the B that follows is a hex digit and would be taken into the escape.
const RecognizeCase kCases[] = {
    {"PlainText", "notes.txt", kNote, DocumentKind::Text},
    {"PlainTextNamedLikeMail", "notes.eml", kNote, DocumentKind::Text},
    {"Binary", "blob.bin", "\x7F\x01\x02\x03\0\0\xFF"s, DocumentKind::Binary},
    {"CompoundFile", "old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(600, '\0'),
     DocumentKind::Compound},
    // Pictures, audio and video are read as today.
    {"Png", "photo", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"s,
     DocumentKind::Text},
    {"Wave", "sound",
     "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0"s + std::string(40, '\0'),
     DocumentKind::Text},
    {"Empty", "empty.zip", "", DocumentKind::Text},
    {"MailFromHeader", "", "From: a@example.com\r\nTo: b@example.com\r\n\r\nhi\r\n",
     DocumentKind::Mail},
    {"MailOpeningWithSubject", "x.dat", "Subject: hi\nMIME-Version: 1.0\n\nbody\n",
     DocumentKind::Mail},
    {"MailWithFoldedHeader", "", "Subject: a\n long subject\nTo: b@example.com\n\nx",
     DocumentKind::Mail},
    {"KeyValueTextIsNoMail", "config.txt", "colour: red\nsize: big\n\nmore\n", DocumentKind::Text},
    {"Mbox", "inbox", "From a@example.com Mon Jan  1 00:00:00 2024\nFrom: a@example.com\n\nx\n",
     DocumentKind::Mbox},
    {"HtmlDocument", "page", "<!DOCTYPE html><html><body>x</body></html>", DocumentKind::Html},
    {"HtmlFragment", "", "<p>hello <a href=\"mailto:a@example.com\">a</a></p>", DocumentKind::Html},
    {"XhtmlAfterItsProlog", "chapter",
     "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE html>\n<html xmlns=\"x\"><p>x</p></html>",
     DocumentKind::Html},
    {"XmlIsNoHtml", "data", "<?xml version=\"1.0\"?>\n<list><item>x</item></list>",
     DocumentKind::Text},
    {"HtmlByName", "x.htm", "Hello <b>there</b>", DocumentKind::Html},
    {"HtmlNameWithoutMarkup", "x.html", "no markup at all", DocumentKind::Text},
    {"Pdf", "paper", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n", DocumentKind::Pdf},
    {"Zip", "bundle.bin", MakeArchive(Container::Zip, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"ZipNamedAsDocx", "letter.docx", MakeArchive(Container::Zip, {{"a.txt", kNote}}),
     DocumentKind::Docx},
    {"ZipNamedAsOds", "sheet.ODS", MakeArchive(Container::Zip, {{"a.txt", kNote}}),
     DocumentKind::Ods},
    {"ZipNamedAsText", "letter.txt", MakeArchive(Container::Zip, {{"a.txt", kNote}}),
     DocumentKind::Archive},
    // A package's first member says what it holds, whatever the name says.
    {"OpenDocumentByFirstMember", "download",
     MakeArchive(
         Container::ZipStored,
         {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}}),
     DocumentKind::Ods},
    {"OpenDocumentTemplate", "form.zip",
     MakeArchive(Container::ZipStored,
                 {{"mimetype", "application/vnd.oasis.opendocument.text-template"},
                  {"content.xml", "<x/>"}}),
     DocumentKind::Odt},
    {"EpubNamedAsDocx", "book.docx",
     MakeArchive(Container::ZipStored, {{"mimetype", "application/epub+zip"}, {"a.xhtml", "<x/>"}}),
     DocumentKind::Epub},
    {"OfficeOpenXmlWithoutName", "attachment",
     MakeArchive(Container::Zip,
                 {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<w/>"}}),
     DocumentKind::Xlsx},
    // A compressed media type is not looked into: the name decides.
    {"CompressedMediaTypeByName", "sheet.ods",
     MakeArchive(Container::Zip, {{"mimetype", "application/vnd.oasis.opendocument.text"}}),
     DocumentKind::Ods},
    {"Tar", "x", MakeArchive(Container::Tar, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"SevenZip", "x", MakeArchive(Container::SevenZip, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"TarGz", "x.tgz", MakeArchive(Container::TarGz, {{"a.txt", kNote}}), DocumentKind::Compressed},
    {"Gzip", "x", MakeArchive(Container::Gzip, {{"a.txt", kNote}}), DocumentKind::Compressed},
    {"Bzip2", "x", MakeArchive(Container::Bzip2, {{"a.txt", kNote}}), DocumentKind::Compressed},
    {"Xz", "x", MakeArchive(Container::Xz, {{"a.txt", kNote}}), DocumentKind::Compressed},
    {"Zstd", "x", MakeArchive(Container::Zstd, {{"a.txt", kNote}}), DocumentKind::Compressed},
    {"Rar", "x", MakeArchive(Container::Rar4, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Cab", "x", MakeArchive(Container::Cab, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Lha", "x", MakeArchive(Container::Lha, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Iso9660", "x", MakeArchive(Container::Iso9660, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Cpio", "x", MakeArchive(Container::Cpio, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Xar", "x", MakeArchive(Container::Xar, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"ArOfText", "x", MakeArchive(Container::Ar, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Warc", "x", MakeArchive(Container::Warc, {{"a.txt", kNote}}), DocumentKind::Archive},
    {"Sqlite", "x", std::string("SQLite format 3\0", 16) + std::string(100, '\0'),
     DocumentKind::Sqlite},
    {"VcardByContent", "contacts.txt", "\xEF\xBB\xBF\r\nbegin:vcard\r\nEMAIL:a@example.com\r\n",
     DocumentKind::Vcard},
    {"Utf16Vcard", "export",
     "\xFF\xFE"
     "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\r\0\n\0"s,
     DocumentKind::Vcard},
    {"VcardByName", "x.VCF", kNote, DocumentKind::Vcard},
    {"CalendarByContent", "invite", "BEGIN:VCALENDAR\nBEGIN:VEVENT\n", DocumentKind::Calendar},
    {"CalendarByName", "x.ics", kNote, DocumentKind::Calendar},
    {"OtherComponentIsText", "x", "BEGIN:VCARDS\n", DocumentKind::Text},
    {"Rtf", "letter", "{\\rtf1\\ansi x}", DocumentKind::Rtf},
    {"RtfWithBinaryData", "letter", "{\\rtf1{\\pict\\bin2 \x01\x02}}"s, DocumentKind::Rtf},
    {"Tnef", "attachment.bin", "\x78\x9F\x3E\x22\x01\x00\x01\x04\x80"s, DocumentKind::Tnef},
    {"Emlx", "12.emlx", "412  \nFrom: a@example.com\nSubject: x\n\nbody\n", DocumentKind::Emlx},
    {"NumberThenTextIsText", "n.txt", "412\nnot a mail header\n", DocumentKind::Text},
};

// The third argument names each test after its label in place of a running number, so a row can be
// picked by name and keeps that name when others are added before it.
INSTANTIATE_TEST_SUITE_P(Cases, Recognize, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// libmagic costs about a millisecond a call, and an XML part costs it more: an archive of
// thousands of small parts would spend most of its time there. Markup whose first bytes say what
// it is (an XML declaration, an element with a namespace prefix) is told without it, as libmagic
// would tell it; what only libmagic can tell is left to it.
TEST(Recognize, MarkupThatItsFirstBytesTellNeedsNoLibmagic) {
  // The same shape as the table above, except that the answer may also be that the first bytes do
  // not settle it.
  struct Case {
    const char* label;
    std::string name;
    std::string bytes;
    // Empty means that RecognizeByFirstBytes must decline. It is not the same as Text, which is a
    // definite answer.
    std::optional<DocumentKind> kind;
  };
  // The name still counts where the bytes leave a choice: an XML declaration followed by a root
  // element is Text under the name x but Html under page.html. A html element after the
  // declaration gives Html whatever the name. The svg element has no prefix and no declaration, so
  // it is left undecided, like the binary bytes.
  const Case cases[] = {
      {"PrefixedElement", "header1.xml", "<w:hdr xmlns:w=\"w\"><w:p>a@example.com</w:p></w:hdr>",
       DocumentKind::Text},
      {"XmlDeclaration", "x", "<?xml version=\"1.0\"?>\n<root><a>b</a></root>", DocumentKind::Text},
      {"XmlDeclarationNamedHtml", "page.html", "<?xml version=\"1.0\"?><root>x</root>",
       DocumentKind::Html},
      {"XhtmlAfterDeclaration", "x", "<?xml version=\"1.0\"?><html><p>x</p></html>",
       DocumentKind::Html},
      {"Pdf", "x", "%PDF-1.4\n", DocumentKind::Pdf},
      {"PlainText", "notes.txt", kNote, DocumentKind::Text},
      {"UnprefixedElement", "x", "<svg width=\"1\"></svg>", std::nullopt},
      {"Binary", "blob.bin", "\x7F\x01\x02\x03\0\0\xFF"s, std::nullopt},
  };
  // The rows share one test, so each check prints the label to tell which of them failed.
  for (const Case& c : cases) {
    const std::optional<DocumentKind> kind = RecognizeByFirstBytes(c.name, c.bytes);
    // Fails in both directions: when an answer is missing, and when one is given where the
    // function should have left the matter open.
    EXPECT_EQ(kind.has_value(), c.kind.has_value()) << c.label;
    // Both are tested before they are dereferenced, since the check above is not fatal and the
    // loop goes on after a mismatch.
    if (kind && c.kind) {
      EXPECT_EQ(KindName(*kind), KindName(*c.kind)) << c.label;
    }
    // Whichever tells it, the answer is the same.
    if (kind) {
      // Holds the quick answer against the full one, so that the two cannot drift apart. A row
      // without a quick answer has nothing to compare.
      EXPECT_EQ(KindName(RecognizeDocument(c.name, c.bytes)), KindName(*kind)) << c.label;
    }
  }
}

}  // namespace
}  // namespace tessarine
