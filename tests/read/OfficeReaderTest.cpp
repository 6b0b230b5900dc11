// The readers of zipped office documents and EPUB books, on containers that the tests write
// with libarchive from literal XML.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "read/EpubReader.h"
#include "read/OfficeReader.h"
#include "tests/read/OfficeTestSupport.h"

namespace tessarine {
namespace {

using testing::MakeZip;
using testing::RecordingOutput;
using testing::ZipMember;

// Packs literal XML into zip containers in memory, runs the OOXML, OpenDocument and EPUB readers
// over them, and checks the texts and nested files they hand to an output object. Small builders
// wrap a fragment in its outer elements, MakeZip packs the parts, and ReadWith returns the filled
// output. Many expected strings include the line end that closes a text, so they check where a
// text stops as well as what it says. The output also steers a reader: it tells how much room
// there is and when to stop, and the later tests use this to check limits on size and memory.
// Damaged and hostile input comes last.
constexpr char kXml[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Binds the prefixes to their full namespace URIs. The footer and some damaged cases bind w to a
// short made-up name and their text is still expected, so a reader must not insist on the URI.
std::string Word(const std::string& body) {
  return std::string(kXml) +
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         "<w:body>" +
         body + "</w:body></w:document>";
}

// The items go in as they are, so a caller must pass well-formed elements.
std::string Relationships(const std::string& items) {
  return std::string(kXml) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         items + "</Relationships>";
}

// The target is put into the attribute unchanged: percent escapes reach the reader still encoded,
// and a caller would have to escape quotes and ampersands itself.
std::string Hyperlink(const std::string& id, const std::string& target) {
  return R"(<Relationship Id=")" + id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink")"
         R"( Target=")" +
         target + R"(" TargetMode="External"/>)";
}

// The notes part of the ordering test uses this wrapper too, with the same root element. There,
// only the path of the part tells notes from slides.
std::string Slide(const std::string& paragraphs) {
  return std::string(kXml) +
         R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
         R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">)"
         "<p:cSld><p:spTree><p:sp><p:txBody>" +
         paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Goes down to office:body only, so the body passed in must bring its own office:text,
// office:spreadsheet or office:presentation element.
std::string OpenDocumentContent(const std::string& body) {
  return std::string(kXml) +
         R"(<office:document-content)"
         R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
         R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
         R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
         R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
         R"( xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3">)"
         "<office:automatic-styles/><office:body>" +
         body + "</office:body></office:document-content>";
}

// The mimetype member is put first, where the OpenDocument package format expects it. Callers may
// append further parts to the returned list before zipping it.
std::vector<ZipMember> OpenDocument(const std::string& mimetype, const std::string& body) {
  return {{"mimetype", mimetype},
          {"content.xml", OpenDocumentContent(body)},
          {"META-INF/manifest.xml", std::string(kXml) + "<manifest:manifest/>"}};
}

// Leaves the room and stop settings of the output at their defaults. Tests that need a limit set
// up the output themselves and call Read directly.
RecordingOutput ReadWith(const Reader& reader, const std::string& bytes) {
  RecordingOutput out;
  reader.Read(bytes, out);
  return out;
}

TEST(OfficeReader, DocxJoinsRunsOfAParagraphAndReadsLinkTargets) {
  // Traced through the first paragraph, "Write to ", "ali", "ce@exam", "ple.com" and " today"
  // become one text: neither a run nor the hyperlink element separates anything, and the text ends
  // with the paragraph.
  const std::string document = Word(
      // An address split across runs of other formatting, inside a hyperlink.
      R"(<w:p><w:r><w:t xml:space="preserve">Write to </w:t></w:r>)"
      R"(<w:hyperlink r:id="rId7"><w:r><w:rPr><w:b/></w:rPr><w:t>ali</w:t></w:r>)"
      R"(<w:r><w:rPr><w:i/></w:rPr><w:t>ce@exam</w:t></w:r><w:r><w:t>ple.com</w:t></w:r>)"
      R"(</w:hyperlink><w:r><w:t xml:space="preserve"> today</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>next.paragraph</w:t></w:r></w:p>)"
      // A link written as a field: the target is only in the field code.
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
      R"(<w:r><w:instrText xml:space="preserve"> HYPERLINK "mailto:carol@example.net" </w:instrText>)"
      R"(</w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Carol</w:t></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r><w:r><w:tab/><w:t>one</w:t></w:r>)"
      R"(</w:p></w:tc><w:tc><w:p><w:r><w:t>cell two</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)");
  const std::string zip = MakeZip({
      {"[Content_Types].xml", std::string(kXml) + "<Types/>"},
      {"word/document.xml", document},
      {"word/_rels/document.xml.rels",
       Relationships(Hyperlink("rId7", "mailto:bob%40example.org?subject=Hi%20there") +
                     R"(<Relationship Id="rId1" Type="http://x/styles" Target="styles.xml"/>)")},
      {"word/footer1.xml", std::string(kXml) + R"(<w:ftr xmlns:w="w"><w:p><w:r><w:t>foot)"
                                               R"(@example.com</w:t></w:r></w:p></w:ftr>)"},
      {"docProps/core.xml", std::string(kXml) +
                                R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d">)"
                                R"(<dc:creator>dan@example.com</dc:creator><dc:title>T</dc:title>)"
                                "</cp:coreProperties>"},
  });
  const RecordingOutput out = ReadWith(*MakeOoxmlReader(), zip);
  const std::string all = out.All();
  EXPECT_NE(all.find("Write to alice@example.com today\nnext.paragraph\n"), std::string::npos)
      << all;
  // The field code is handed over as text with its quotation marks still around the target. The
  // visible word Carol alone would not give the address.
  EXPECT_NE(all.find("\"mailto:carol@example.net\""), std::string::npos) << all;
  // The w:tab between the two pieces reads as a blank, and the paragraph in each cell ends its own
  // line, so neighbouring cells do not run together.
  EXPECT_NE(all.find("cell one\ncell two\n"), std::string::npos) << all;
  // The whole target is decoded, query included: %40 becomes an at sign and %20 a blank. The
  // target comes out although the paragraph shows only the address of another person.
  EXPECT_NE(all.find("mailto:bob@example.org?subject=Hi there\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("styles.xml"), std::string::npos) << "internal relationships are no text";
  // The line end in front shows that the footer starts a text of its own instead of continuing the
  // part read before it.
  EXPECT_NE(all.find("\nfoot@example.com\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\ndan@example.com\n"), std::string::npos) << all;
  // The body comes before the parts stored after it.
  EXPECT_LT(all.find("alice@"), all.find("foot@"));
}

// What Word shows for its character elements: a non-breaking hyphen is a hyphen; a soft hyphen
// shows only where a line breaks, so it adds nothing to the word.
TEST(OfficeReader, DocxHyphenElementsReadAsWordShowsThem) {
  // Each element stands between two w:t of the same run. Dropping the first would turn the address
  // into johndoe@, which is another mailbox, and putting any character in place of the second
  // would break janeroe@ apart.
  const std::string zip =
      MakeZip({{"word/document.xml", Word(R"(<w:p><w:r><w:t>john</w:t><w:noBreakHyphen/>)"
                                          R"(<w:t>doe@example.com</w:t></w:r></w:p>)"
                                          R"(<w:p><w:r><w:t>jane</w:t><w:softHyphen/>)"
                                          R"(<w:t>roe@example.com</w:t></w:r></w:p>)")}});
  const std::string all = ReadWith(*MakeOoxmlReader(), zip).All();
  EXPECT_NE(all.find("john-doe@example.com\n"), std::string::npos) << all;
  EXPECT_NE(all.find("janeroe@example.com\n"), std::string::npos) << all;
}

// A paragraph longer than one text is handed over in pieces cut only at white space: every word
// stands whole in one text, none is cut in two (which would lose an address and make up another
// from its tail). A run of several MiB without white space is still cut, into bounded texts.
TEST(OfficeReader, AVeryLongParagraphIsCutOnlyBetweenWords) {
  std::string words;
  std::vector<std::string> expected;
  // Numbering the words makes a lost, repeated or cut one show up at its position. The loop ends
  // just past 2.5 MiB and the text is used twice, so the paragraph exceeds 5 MiB. Every seventh
  // separator is a tab, so both kinds of white space occur among the words.
  for (int i = 0; words.size() < (size_t(5) << 20) / 2; ++i) {
    expected.push_back("user" + std::to_string(i) + "@example.com");
    words += expected.back() + (i % 7 == 0 ? "\t" : " ");
  }
  // 12 MiB without a blank offers no place for a clean cut, so here the reader has to split inside
  // the run.
  const std::string longRun(size_t(12) << 20, 'x');
  const std::string zip = MakeZip({{"word/document.xml", Word("<w:p><w:r><w:t>" + words + words +
                                                              "</w:t></w:r></w:p>"
                                                              "<w:p><w:r><w:t>" +
                                                              longRun + "</w:t></w:r></w:p>")}});
  const RecordingOutput out = ReadWith(*MakeOoxmlReader(), zip);
  std::vector<std::string> found;
  size_t longest = 0;
  // Each text is split by itself and nothing is carried over to the next. An address cut between
  // two texts therefore shows up as two wrong words in the sequence.
  for (const std::string& text : out.texts) {
    size_t start = 0;
    for (;;) {
      const size_t end = text.find_first_of(" \t\n", start);
      const std::string word = text.substr(start, end - start);
      // The numbered addresses start with u, so the first letter tells them from pieces of the
      // long run. Empty words, which come from a separator at the end of a text or next to
      // another, are dropped.
      if (!word.empty() && word[0] != 'x') found.push_back(word);
      if (!word.empty() && word[0] == 'x') longest = std::max(longest, word.size());
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  std::vector<std::string> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  // This form of mismatch stops at the end of the shorter range, so the lists are equal only if
  // both iterators reach their ends. On failure the message names the first differing word instead
  // of printing megabytes of text.
  const auto differ = std::mismatch(found.begin(), found.end(), twice.begin(), twice.end());
  EXPECT_TRUE(differ.first == found.end() && differ.second == twice.end())
      << "word " << (differ.first - found.begin()) << " of " << twice.size() << ": "
      << (differ.first == found.end() ? "(none)" : *differ.first);
  // Without this check, a reader that dropped the long run altogether would meet the upper bound
  // below with a longest piece of 0.
  EXPECT_GT(longest, 0u);
  // No piece may exceed 9 MiB, so the 12 MiB run has to arrive in at least two.
  EXPECT_LE(longest, size_t(9) << 20);
}

TEST(OfficeReader, XlsxReadsSharedInlineAndFormulaStringsCellByCell) {
  // The second item splits its address between two rich text runs, which must be joined within the
  // item: "eve@exa" and "mple.com" give one line.
  const std::string shared =
      std::string(kXml) +
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3">)"
      R"(<si><t>plain</t></si>)"
      R"(<si><r><rPr><b/></rPr><t>eve@exa</t></r><r><t>mple.com</t></r></si>)"
      // A phonetic guide is not part of the text it annotates.
      R"(<si><t>kanji@example.jp</t><rPh sb="0" eb="1"><t>KANA</t></rPh></si></sst>)";
  // The cells differ in what v holds. In A1 it is an index into the shared strings, where 1 is the
  // second item since counting starts at 0; in D1 it is a number, in G1 a boolean, and in F1 the
  // text result of a formula. B1 and C1 carry their text inline.
  const std::string sheet =
      std::string(kXml) +
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>1</v></c>)"
      R"(<c r="B1" t="inlineStr"><is><t>frank@</t></is></c>)"
      R"(<c r="C1" t="inlineStr"><is><r><t>example.org</t></r></is></c>)"
      R"(<c r="D1"><v>42</v></c>)"
      // A formula's text result is the cell's text; the formula is not.
      R"(<c r="F1" t="str"><f>A9&amp;"@"&amp;"example.net"</f><v>ivan@example.net</v></c>)"
      R"(<c r="G1" t="b"><v>1</v></c></row></sheetData>)"
      R"(<hyperlinks><hyperlink ref="E1" r:id="rId1" display="grace@example.com"/></hyperlinks>)"
      "</worksheet>";
  const std::string zip = MakeZip({
      {"xl/workbook.xml", std::string(kXml) + "<workbook/>"},
      {"xl/worksheets/sheet1.xml", sheet},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Relationships(Hyperlink("rId1", "mailto:heidi%2Bsales@example.com"))},
      {"xl/sharedStrings.xml", shared},
  });
  const RecordingOutput out = ReadWith(*MakeOoxmlReader(), zip);
  const std::string all = out.All();
  EXPECT_NE(all.find("plain\neve@example.com\nkanji@example.jp\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("KANA"), std::string::npos) << all;
  // Two cells are two texts: an address is never made of the ends of neighbours.
  EXPECT_NE(all.find("frank@\nexample.org\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("42"), std::string::npos) << "numbers and indexes are no text";
  EXPECT_NE(all.find("\nivan@example.net\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("A9"), std::string::npos) << "a formula is no text";
  // Cell E1 does not exist in the sheet data, so this address can come only from the display
  // attribute of the hyperlink.
  EXPECT_NE(all.find("grace@example.com\n"), std::string::npos) << all;
  // %2B decodes to a plus sign, which must stay a plus and not become a blank as it would in form
  // data.
  EXPECT_NE(all.find("mailto:heidi+sales@example.com\n"), std::string::npos) << all;
}

TEST(OfficeReader, PptxReadsSlidesInTheirOrderThenNotes) {
  // Both runs belong to one paragraph, so an address passed as two halves comes out whole only if
  // the reader joins them.
  auto paragraph = [](const std::string& a, const std::string& b) {
    return "<a:p><a:r><a:t>" + a + "</a:t></a:r><a:r><a:rPr b=\"1\"/><a:t>" + b +
           "</a:t></a:r></a:p>";
  };
  // Stored out of order, and slide10 sorts before slide2 by name.
  const std::string zip = MakeZip({
      {"ppt/presentation.xml", std::string(kXml) + "<p:presentation xmlns:p=\"p\"/>"},
      {"ppt/notesSlides/notesSlide1.xml", Slide(paragraph("note@", "example.com"))},
      {"ppt/slides/slide10.xml", Slide(paragraph("ten@", "example.com"))},
      {"ppt/slides/slide2.xml", Slide(paragraph("two@", "example.com") + paragraph("b", "c"))},
      {"ppt/slides/_rels/slide2.xml.rels",
       Relationships(Hyperlink("rId2", "mailto:ivan@example.com"))},
      {"ppt/slides/slide1.xml", Slide(paragraph("one@", "example.com"))},
  });
  const RecordingOutput out = ReadWith(*MakeOoxmlReader(), zip);
  const std::string all = out.All();
  const size_t one = all.find("one@example.com\n");
  // The line end between the address and "bc" shows that the slide's two paragraphs stay apart,
  // while the runs "b" and "c" of the second are joined.
  const size_t two = all.find("two@example.com\nbc\n");
  const size_t ten = all.find("ten@example.com\n");
  const size_t note = all.find("note@example.com\n");
  // These must come before the order checks: find returns npos for a missing text, and since npos
  // is the largest size_t, the text would pass as standing after the others.
  ASSERT_NE(one, std::string::npos) << all;
  ASSERT_NE(two, std::string::npos) << all;
  ASSERT_NE(ten, std::string::npos) << all;
  ASSERT_NE(note, std::string::npos) << all;
  EXPECT_LT(one, two);
  EXPECT_LT(two, ten);
  // The notes are stored ahead of every slide in the container and still have to come after the
  // last one.
  EXPECT_LT(ten, note);
  EXPECT_NE(all.find("mailto:ivan@example.com\n"), std::string::npos) << all;
}

struct OpenDocumentCase {
  // Also serves as the suffix of the test name, so it must be unique among the cases and consist
  // of letters, digits or underscores.
  const char* kind;
  const char* mimetype;
  std::string body;
  std::vector<std::string> expected;  // each found in the texts, in this order
};

// Each format is a separate test with the same body, so a failure in one does not keep the others
// from running.
class OpenDocumentTest : public ::testing::TestWithParam<OpenDocumentCase> {};

TEST_P(OpenDocumentTest, JoinsSpansInsideParagraphsAndReadsLinks) {
  const OpenDocumentCase& c = GetParam();
  const RecordingOutput out =
      ReadWith(*MakeOpenDocumentReader(), MakeZip(OpenDocument(c.mimetype, c.body)));
  const std::string all = out.All();
  size_t from = 0;
  for (const std::string& expected : c.expected) {
    const size_t at = all.find(expected, from);
    ASSERT_NE(at, std::string::npos) << c.kind << ": " << expected << " in\n" << all;
    // The next search starts behind this match, which enforces the order and keeps two expected
    // strings from matching the same characters.
    from = at + expected.size();
  }
}

// In the odt case the link target comes before its paragraph, which is complete only at its end
// tag, and text:s supplies the blank in "or Kim". The footnote holds a paragraph inside a
// paragraph: a blank keeps its number 1 off the address, the inner end tag closes the line, and "
// again" forms the next one. In the ods case the numeric cell gives "3", because its text:p is
// read like any other. In the odp case the line break reads as a blank.
INSTANTIATE_TEST_SUITE_P(
    OfficeReader, OpenDocumentTest,
    ::testing::Values(
        OpenDocumentCase{
            "odt",
            "application/vnd.oasis.opendocument.text",
            R"(<office:text><text:h text:outline-level="1">Contact</text:h>)"
            R"(<text:p>Mail <text:span text:style-name="T1">judy@</text:span><text:span>)"
            R"(exam<text:span>ple.com</text:span></text:span> or<text:s/>)"
            R"(<text:a xlink:type="simple" xlink:href="mailto:kim%40example.org">Kim</text:a>)"
            R"(</text:p><text:p>mallory@example.com<text:note text:note-class="footnote">)"
            R"(<text:note-citation>1</text:note-citation><text:note-body><text:p>A note)"
            R"(</text:p></text:note-body></text:note> again</text:p></office:text>)",
            {"Contact\n", "mailto:kim@example.org\n", "Mail judy@example.com or Kim\n",
             "mallory@example.com 1A note\n", " again\n"}},
        OpenDocumentCase{
            "ods",
            "application/vnd.oasis.opendocument.spreadsheet",
            R"(<office:spreadsheet><table:table table:name="S"><table:table-row>)"
            R"(<table:table-cell office:value-type="string"><text:p>nick@<text:span>example.com)"
            R"(</text:span></text:p></table:table-cell><table:table-cell office:value-type="float")"
            R"( office:value="3"><text:p>3</text:p></table:table-cell><table:table-cell>)"
            R"(<text:p><text:a xlink:href="mailto:olivia@example.com">Olivia</text:a></text:p>)"
            R"(</table:table-cell></table:table-row></table:table></office:spreadsheet>)",
            {"nick@example.com\n3\n", "mailto:olivia@example.com\n", "Olivia\n"}},
        OpenDocumentCase{
            "odp",
            "application/vnd.oasis.opendocument.presentation",
            R"(<office:presentation><draw:page draw:name="p1"><draw:frame><draw:text-box>)"
            R"(<text:p>peggy@<text:span>example.com</text:span><text:line-break/>next</text:p>)"
            R"(</draw:text-box></draw:frame></draw:page><draw:page draw:name="p2"><draw:frame>)"
            R"(<draw:text-box><text:list><text:list-item><text:p>quentin@example.com</text:p>)"
            R"(</text:list-item></text:list></draw:text-box></draw:frame></draw:page>)"
            R"(</office:presentation>)",
            {"peggy@example.com next\n", "quentin@example.com\n"}}),
    [](const ::testing::TestParamInfo<OpenDocumentCase>& info) { return info.param.kind; });

TEST(OfficeReader, OpenDocumentReadsMetadataAndHeaders) {
  // The body is empty, so the two addresses can come only from meta.xml and styles.xml, which are
  // added below.
  std::vector<ZipMember> members =
      OpenDocument("application/vnd.oasis.opendocument.text", "<office:text/>");
  members.push_back(
      {"meta.xml", std::string(kXml) +
                       R"(<office:document-meta xmlns:office="o" xmlns:meta="m">)"
                       R"(<office:meta><meta:initial-creator>rupert@example.com)"
                       "</meta:initial-creator></office:meta></office:document-meta>"});
  // The header stands directly under the root element, so its paragraph has to be found without
  // the elements that usually surround it.
  members.push_back({"styles.xml", std::string(kXml) +
                                       R"(<office:document-styles xmlns:office="o" xmlns:text="t">)"
                                       R"(<style:header xmlns:style="s"><text:p>sybil@example.com)"
                                       "</text:p></style:header></office:document-styles>"});
  const std::string all = ReadWith(*MakeOpenDocumentReader(), MakeZip(members)).All();
  EXPECT_NE(all.find("rupert@example.com\n"), std::string::npos) << all;
  EXPECT_NE(all.find("sybil@example.com\n"), std::string::npos) << all;
}

std::string Container(const std::string& package) {
  return std::string(kXml) +
         R"(<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
         R"(<rootfiles><rootfile full-path=")" +
         package + R"(" media-type="application/oebps-package+xml"/></rootfiles></container>)";
}

// The result is also used as the exact bytes to expect from the EPUB reader, which hands pages
// back with their markup.
std::string Chapter(const std::string& body) {
  return std::string(kXml) + R"(<html xmlns="http://www.w3.org/1999/xhtml"><body>)" + body +
         "</body></html>";
}

TEST(OfficeReader, EpubHandsBackContentDocumentsInSpineOrder) {
  // Links resolve against the folder of the package file, OEBPS: Text/one.xhtml becomes
  // OEBPS/Text/one.xhtml, %20 becomes a blank, and ../Extra/three.xhtml#start leaves the folder
  // and loses its fragment. The spine names c1 twice, which must give one file, and an id without
  // a manifest item, which must be passed over. The navigation page is in the manifest but not in
  // the spine, so it is not handed back.
  const std::string package =
      std::string(kXml) +
      R"(<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">)"
      R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Book</dc:title>)"
      R"(<dc:creator>trent@example.com</dc:creator></metadata><manifest>)"
      R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
      R"(<item id="c1" href="Text/one.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="Text/two%20words.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c3" href="../Extra/three.xhtml#start" media-type="application/xhtml+xml"/>)"
      R"(<item id="css" href="style.css" media-type="text/css"/></manifest>)"
      R"(<spine><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c1"/>)"
      R"(<itemref idref="c3"/><itemref idref="missing"/></spine></package>)";
  const std::string one = Chapter("<p>one@example.com</p>");
  const std::string two = Chapter("<p>two@example.com</p>");
  const std::string three = Chapter("<p>three@example.com</p>");
  // The package is stored last and the chapters against their reading order, so the reader meets
  // all pages before it can know the spine, and storage order cannot produce the expected result.
  const std::string zip = MakeZip({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", Container("OEBPS/content.opf")},
      {"Extra/three.xhtml", three},
      {"OEBPS/Text/two words.xhtml", two},
      {"OEBPS/nav.xhtml", Chapter("<nav>toc</nav>")},
      {"OEBPS/style.css", "p {}"},
      {"OEBPS/Text/one.xhtml", one},
      {"OEBPS/content.opf", package},
  });
  const RecordingOutput out = ReadWith(*MakeEpubReader(), zip);
  ASSERT_EQ(out.files.size(), 3u);
  // A page is handed over under its resolved path and with its bytes unchanged, so another reader
  // can take it from there.
  EXPECT_EQ(out.files[0], std::make_pair(std::string("OEBPS/Text/one.xhtml"), one));
  EXPECT_EQ(out.files[1], std::make_pair(std::string("OEBPS/Text/two words.xhtml"), two));
  EXPECT_EQ(out.files[2], std::make_pair(std::string("Extra/three.xhtml"), three));
  const std::string all = out.All();
  // The metadata of the package is given out as text by this reader itself, unlike the pages.
  EXPECT_NE(all.find("trent@example.com\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("Text/one"), std::string::npos) << "the manifest is no text";
}

TEST(OfficeReader, EpubWithoutPackageHandsBackItsPages) {
  // With no container.xml there is no spine, so pages come in stored order, b before a. They are
  // picked by their extension regardless of case: a.XHTML counts as a page and c.txt does not.
  const std::string zip = MakeZip({{"mimetype", "application/epub+zip"},
                                   {"b.html", Chapter("b")},
                                   {"a.XHTML", Chapter("a")},
                                   {"c.txt", "c"}});
  const RecordingOutput out = ReadWith(*MakeEpubReader(), zip);
  ASSERT_EQ(out.files.size(), 2u);
  EXPECT_EQ(out.files[0].first, "b.html");
  EXPECT_EQ(out.files[1].first, "a.XHTML");
}

TEST(OfficeReader, EmbeddedFilesGoBackWithinRoom) {
  const std::string small(100, 'x');
  const std::string big(5000, 'y');
  const std::string zip =
      MakeZip({{"word/document.xml", Word("<w:p><w:r><w:t>body</w:t></w:r></w:p>")},
               {"word/embeddings/Sheet1.xlsx", small},
               {"word/embeddings/Sheet2.xlsx", big},
               {"word/media/image1.png", small}});
  RecordingOutput out;
  // With room for 1000 bytes, the first sheet of 100 bytes fits and the second of 5000 does not.
  // The image is as small as the first sheet, so it is not left out for its size.
  out.room = 1000;
  MakeOoxmlReader()->Read(zip, out);
  ASSERT_EQ(out.files.size(), 1u);
  EXPECT_EQ(out.files[0].first, "word/embeddings/Sheet1.xlsx");
  EXPECT_EQ(out.files[0].second, small);
}

// A part that inflates to more than Room() is never inflated beyond it, whether its size is
// declared (skipped unread) or not (a container whose end is cut off is read from the local
// headers, which written by a stream say nothing of sizes).
TEST(OfficeReader, NeverInflatesMoreThanRoomForOnePart) {
  // Each round adds 42 bytes of markup and text, 840,000 in all. The words alone make 180,000
  // bytes, more than the room of 65,536 set below, so a reader that took in the whole part would
  // fail the final check.
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "<w:p><w:r><w:t>paragraph</w:t></w:r></w:p>";
  const std::string zip = MakeZip({{"word/document.xml", Word(body)}});
  ASSERT_LT(zip.size(), 20000u) << "compresses well, as a bomb does";
  RecordingOutput out;
  out.room = 64 * 1024;
  MakeOoxmlReader()->Read(zip, out);
  size_t total = 0;
  for (const std::string& text : out.texts) total += text.size();
  // A part that is skipped altogether gives a total of 0, which meets the bound as well.
  EXPECT_LE(total, out.room);
}

TEST(OfficeReader, StopsWhenAsked) {
  std::vector<ZipMember> members;
  // Each slide yields exactly one text, so the count of texts tells after which slide the reader
  // stopped.
  for (int i = 1; i <= 5; ++i) {
    members.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml",
                       Slide("<a:p><a:r><a:t>s" + std::to_string(i) + "</a:t></a:r></a:p>")});
  }
  RecordingOutput out;
  out.stopAfterTexts = 2;
  MakeOoxmlReader()->Read(MakeZip(members), out);
  EXPECT_EQ(out.texts.size(), 2u);

  // The same for files: neither member is a package, so the pages are handed back directly, and
  // the second must not follow once the output has asked to stop.
  RecordingOutput epub;
  epub.stopAfterFiles = 1;
  MakeEpubReader()->Read(MakeZip({{"a.xhtml", "a"}, {"b.xhtml", "b"}}), epub);
  EXPECT_EQ(epub.files.size(), 1u);
}

// Keeps only the words with an '@' of what it is handed, so that it holds next to nothing itself.
class AddressWords : public ReaderOutput {
 public:
  explicit AddressWords(size_t room) : room_(room) {}
  void Text(std::string_view utf8) override { Collect(utf8); }
  // Chapters arrive here as raw XHTML and not as text. They go through the same search, which is
  // why angle brackets also bound a word.
  bool File(std::string_view, std::string_view bytes) override {
    Collect(bytes);
    return true;
  }
  // The same figure on each call, however much has been handed over already: it is a limit for the
  // reader to keep to, not a budget that runs down.
  size_t Room() const override { return room_; }
  bool Stopped() override { return false; }
  std::vector<std::string> words;

 private:
  void Collect(std::string_view text) {
    for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
      const size_t start = text.find_last_of(" \t\n<>", at) + 1;
      const size_t end = text.find_first_of(" \t\n<>", at);
      words.emplace_back(text.substr(start, end - start));
    }
  }
  size_t room_;
};

// The peak resident memory of a child process that runs read, in KiB; -1 when it fails.
long PeakKibOfChild(const std::function<bool()>& read) {
  // Peak memory is a high-water mark that never falls within a process, so each measurement needs
  // a child of its own. The child starts with a copy of the parent's memory, so read can use the
  // test's variables, but changes to them are lost and only the exit status comes back.
  const pid_t child = ::fork();
  // Uses _exit so that the child runs no exit handlers and does not write out buffered output
  // inherited from the parent a second time.
  if (child == 0) ::_exit(read() ? 0 : 1);
  int status = 0;
  rusage usage{};
  // The test for a failed fork must come first: wait4 with -1 would wait for any child instead of
  // a certain one.
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
  // Linux gives ru_maxrss in KiB. A child killed by a signal has not exited normally and counts as
  // a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// Parts that wait for their turn (slides stored last-first, chapters stored against the spine)
// are held within the room the reader is given: a few hostile parts of many MiB of blanks each
// cannot add up to many times the room. Every address still comes out.
TEST(OfficeReader, PartsWaitingForTheirTurnAreHeldWithinTheRoom) {
  // Must stay below 10: the words found are sorted as strings, and s10@ would sort before s2@
  // while the expected list is built in numeric order.
  constexpr int kParts = 8;
  const std::string blanks(size_t(8) << 20, ' ');
  std::vector<ZipMember> slides;
  std::vector<ZipMember> chapters;
  std::string manifest;
  std::string spine;
  std::vector<std::string> expected;
  // Counts down, so part 1, the first in reading order, is stored last and the seven before it
  // have to wait.
  for (int n = kParts; n >= 1; --n) {
    const std::string slide = "s" + std::to_string(n) + "@example.com";
    slides.push_back({"ppt/slides/slide" + std::to_string(n) + ".xml",
                      Slide("<a:p><a:r><a:t>" + slide + blanks + "</a:t></a:r></a:p>")});
    const std::string chapter = "c" + std::to_string(n) + "@example.com";
    chapters.push_back(
        {"c" + std::to_string(n) + ".xhtml", Chapter("<p>" + chapter + "</p>" + blanks)});
  }
  for (int n = 1; n <= kParts; ++n) {
    expected.push_back("s" + std::to_string(n) + "@example.com");
    manifest += "<item id=\"c" + std::to_string(n) + "\" href=\"c" + std::to_string(n) +
                ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"c" + std::to_string(n) + "\"/>";
  }
  // The package goes in front, so the spine is known before the first chapter arrives and the
  // reader can tell that it is not yet that chapter's turn.
  chapters.insert(chapters.begin(),
                  {{"META-INF/container.xml", Container("book.opf")},
                   {"book.opf", std::string(kXml) + "<package><manifest>" + manifest +
                                    "</manifest><spine>" + spine + "</spine></package>"}});
  const std::string pptx = MakeZip(slides);
  const std::string epub = MakeZip(chapters);
  // Each list still holds 64 MiB of unpacked parts. They are released before the first fork so
  // that the children do not start out with them; the zipped copies are small because blanks
  // compress well.
  slides.clear();
  chapters.clear();
  constexpr size_t kRoom = size_t(12) << 20;
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed blocks in quarantine and pads every block: the peak there says
  // nothing of what the reader holds, only that it ends.
  constexpr long kHeldKibBound = std::numeric_limits<long>::max();
#else
  // 24 MiB is twice the room and well below the 56 MiB that seven waiting parts of 8 MiB would
  // take.
  constexpr long kHeldKibBound = 24 * 1024;
#endif
  // The room holds one part and a bit: held whole, seven would wait, near five times the room.
  const long baselineKib = PeakKibOfChild([] { return true; });
  ASSERT_GT(baselineKib, 0);
  const long pptxKib = PeakKibOfChild([&] {
    AddressWords out(kRoom);
    MakeOoxmlReader()->Read(pptx, out);
    // Sorting means that this test asks for every address exactly once but not for their order,
    // which other tests check.
    std::sort(out.words.begin(), out.words.end());
    return out.words == expected;
  });
  // Needed beside the bound below: a failed child gives -1, and the difference would then be
  // negative and pass.
  EXPECT_GT(pptxKib, 0) << "every slide's address comes out";
  EXPECT_LT(pptxKib - baselineKib, kHeldKibBound);
  for (std::string& word : expected) word[0] = 'c';
  const long epubKib = PeakKibOfChild([&] {
    AddressWords out(kRoom);
    MakeEpubReader()->Read(epub, out);
    std::sort(out.words.begin(), out.words.end());
    return out.words == expected;
  });
  EXPECT_GT(epubKib, 0) << "every chapter's address comes out";
  EXPECT_LT(epubKib - baselineKib, kHeldKibBound);
}

// Damaged, hostile or foreign bytes: no crash, no hang, nothing loaded from outside, and
// what stands before the damage is read.
struct DamagedCase {
  const char* name;
  std::string bytes;
  std::string expected;   // found in the texts ("" : nothing required)
  std::string forbidden;  // never found in the texts
};

std::vector<DamagedCase> DamagedCases() {
  // The members are stored uncompressed, so the addresses can be found in the bytes of the
  // container and the damage placed exactly. The 3000 blanks keep the first address well away from
  // the cut made before the last one.
  const std::string good =
      MakeZip({{"word/document.xml",
                Word("<w:p><w:r><w:t>first@example.com</w:t></w:r></w:p>" + std::string(3000, ' ') +
                     "<w:p><w:r><w:t>last@example.com</w:t></w:r></w:p>")},
               {"word/_rels/document.xml.rels", Relationships(Hyperlink("r", "mailto:x@y.z"))}},
              /*stored=*/true);
  // Each entity repeats the one before it: a is 10 letters, b 100 and c 1000, so the four
  // references to d would grow to tens of thousands. The forbidden "aaaa" shows up as soon as even
  // one a is expanded.
  const std::string laughs =
      std::string(kXml) +
      R"(<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
      R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
      R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>&d;&d;&d;&d;</w:t></w:r></w:p>)"
      "</w:body></w:document>";
  // The entity points to a local file that exists on any usual Linux system and starts with an
  // entry for root, so "root:" in the texts would show that the file had been loaded.
  const std::string external = std::string(kXml) +
                               R"(<!DOCTYPE w [<!ENTITY secret SYSTEM "file:///etc/passwd">]>)"
                               R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>&secret;</w:t>)"
                               "</w:r></w:p></w:body></w:document>";
  // A stored member whose bytes no longer match its checksum: read whole all the same.
  std::string badChecksum = good;
  // Changes one letter and leaves the stored checksum as it was. The address expected from this
  // case stands behind the changed byte, so reading has to go on past it.
  badChecksum[badChecksum.find("first@")] = 'F';
  const std::string brokenXml = Word("<w:p><w:r><w:t>before@example.com</w:t></w:r></w:p>") +
                                "<w:p><w:t>after@example.com</w:x></w:p>";
  // The truncated container ends ten bytes before "last@", inside the first member. The central
  // directory at the end of a zip is gone with the rest, so the part can be found only through its
  // local header.
  return {
      {"empty", "", "", ""},
      {"not_a_zip", std::string(5000, '\x07'), "", ""},
      {"truncated_container", good.substr(0, good.find("last@") - 10), "first@example.com",
       "last@"},
      {"bad_checksum", badChecksum, "last@example.com", ""},
      {"broken_xml", MakeZip({{"word/document.xml", brokenXml.substr(0, brokenXml.size() - 40)}}),
       "before@example.com", "after@"},
      {"entity_expansion", MakeZip({{"word/document.xml", laughs}}), "", "aaaa"},
      {"external_entity", MakeZip({{"word/document.xml", external}}), "", "root:"},
  };
}

TEST(OfficeReader, DamagedOrHostileDocumentsGiveWhatCanBeRead) {
  for (const DamagedCase& c : DamagedCases()) {
    // New readers are made for each case, so none depends on what an earlier one left behind.
    // Every reader gets every input, including containers of another format, and must neither
    // crash nor give out forbidden text.
    for (const auto& reader : {MakeOoxmlReader(), MakeOpenDocumentReader(), MakeEpubReader()}) {
      const std::string all = ReadWith(*reader, c.bytes).All();
      if (!c.forbidden.empty()) {
        EXPECT_EQ(all.find(c.forbidden), std::string::npos) << c.name << ":\n" << all;
      }
    }
    // Only the OOXML reader has to find the expected text, because the cases that expect any are
    // Word documents.
    const std::string all = ReadWith(*MakeOoxmlReader(), c.bytes).All();
    if (!c.expected.empty()) {
      EXPECT_NE(all.find(c.expected), std::string::npos) << c.name << ":\n" << all;
    }
  }
}

}  // namespace
}  // namespace tessarine
