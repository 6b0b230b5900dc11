// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the fixtures that the
// read tests build their documents with: small, well-formed documents of every kind that the
// fuzzers then mutate. Run from the build folder: fuzz_seeds <repository>/fuzz/corpus. The
// output is the same on every run but for the random header of the encrypted archive; a new
// target or a new kind of fixture adds its seeds here.
#include <leptonica/allheaders.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/read/ArchiveFixtures.h"
#include "tests/read/MailFixtures.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/read/PictureFixtures.h"

namespace tessarine::testing {
namespace {

// Builds sample documents in memory and writes them out as one folder per fuzz target. Small
// helpers wrap a body in the XML its format needs, the format functions pack such parts into zips
// or assemble mail and PDF text, and Corpora sorts the results by target. main then walks that
// list and writes each entry to <argument>/<target>/<name>. Many documents hide an address behind
// a split, an escape or a reference, so that a fuzzer starts from inputs that already reach those
// paths. Nothing is shared between the functions but constant strings.
constexpr char kXml[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The name becomes the file name within the target's folder, so two seeds of one target with the
// same name would overwrite each other. The bytes may hold NULs.
struct Seed {
  std::string name;
  std::string bytes;
};

// A small picture of a few dark strokes on white, written by leptonica in the format given
// (a TIFF of two pages for a multi-page one).
std::string SmallPicture(int format, bool twoPages = false) {
  // Eight bits per pixel, so 0 is black and 255 white. A new picture starts out all zero, hence
  // the fill with 255 before the strokes are cleared back to 0.
  PIX* pix = pixCreate(40, 16, 8);
  pixSetAllArbitrary(pix, 255);
  // Six strokes, at x = 4, 10, 16, 22, 28 and 34, each 2 wide and 10 high from y = 3. The last
  // ends at column 35, inside the width of 40.
  for (int x = 4; x < 36; x += 6) pixRasterop(pix, x, 3, 2, 10, PIX_CLR, nullptr, 0, 0);
  l_uint8* data = nullptr;
  size_t size = 0;
  // The multi-page writer makes TIFF whatever the format argument says.
  if (twoPages) {
    PIXA* pages = pixaCreate(2);
    // L_COPY gives the list pictures of its own. With L_INSERT it would take over pix, which is
    // added twice here and destroyed once more below.
    pixaAddPix(pages, pix, L_COPY);
    pixaAddPix(pages, pix, L_COPY);
    pixaWriteMemMultipageTiff(&data, &size, pages);
    pixaDestroy(&pages);
  } else {
    pixWriteMem(&data, &size, pix, format);
  }
  pixDestroy(&pix);
  // The bytes are copied before the buffer goes back to leptonica, which allocated it; the size is
  // passed because picture data holds NULs.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return bytes;
}

// A zip container without the padding of whole blocks: every byte is one the fuzzer may use.
std::string MakeZip(const std::vector<Member>& members, bool stored = false) {
  return MakeArchive(stored ? Container::ZipStored : Container::Zip, members);
}

// The body goes in as it is and must be well-formed. It may use the prefixes w and r, both
// declared here; r is what the r:id of a hyperlink needs.
std::string Word(const std::string& body) {
  return std::string(kXml) +
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         "<w:body>" +
         body + "</w:body></w:document>";
}

std::string Relationships(const std::string& items) {
  return std::string(kXml) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         items + "</Relationships>";
}

// Both values are put into attributes unescaped, so a quote or a bare ampersand in them would
// break the XML. The id has to equal the r:id in the document body for the link to resolve, as
// rId7 does in WordBody and Docx.
std::string Hyperlink(const std::string& id, const std::string& target) {
  return R"(<Relationship Id=")" + id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink")"
         R"( Target=")" +
         target + R"(" TargetMode="External"/>)";
}

std::string WordBody() {
  return R"(<w:p><w:r><w:t xml:space="preserve">Write to </w:t></w:r>)"
         R"(<w:hyperlink r:id="rId7"><w:r><w:rPr><w:b/></w:rPr><w:t>ali</w:t></w:r>)"
         R"(<w:r><w:t>ce@exam</w:t></w:r><w:r><w:t>ple.com</w:t></w:r></w:hyperlink>)"
         R"(<w:r><w:tab/><w:t>john</w:t><w:noBreakHyphen/><w:t>doe@example.com</w:t></w:r></w:p>)"
         R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell@example.org</w:t></w:r></w:p></w:tc></w:tr>)"
         "</w:tbl>";
}

std::string Docx() {
  return MakeZip(
      {{"[Content_Types].xml", std::string(kXml) + "<Types/>"},
       {"word/document.xml", Word(WordBody())},
       {"word/_rels/document.xml.rels",
        Relationships(Hyperlink("rId7", "mailto:bob%40example.org"))},
       {"docProps/core.xml", std::string(kXml) + "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\">"
                                                 "<dc:creator>meta@example.com</dc:creator>"
                                                 "</cp:coreProperties>"}});
}

std::string Xlsx() {
  return MakeZip(
      {{"xl/sharedStrings.xml",
        std::string(kXml) + R"(<sst xmlns="s"><si><t>shared@example.com</t></si>)" +
            R"(<si><r><t>ri</t></r><r><t>ch@example.com</t></r><rPh><t>x</t></rPh></si></sst>)"},
       {"xl/worksheets/sheet1.xml",
        std::string(kXml) + R"(<worksheet><sheetData><row><c t="s"><v>0</v></c>)" +
            R"(<c t="str"><f>A1</f><v>formula@example.com</v></c><c t="inlineStr"><is><t>)" +
            "inline@example.com</t></is></c></row></sheetData></worksheet>"},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        Relationships(Hyperlink("rId1", "mailto:sheet%40example.com"))}});
}

std::string Pptx() {
  const auto slide = [](const std::string& text) {
    return std::string(kXml) +
           R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
           R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">)"
           "<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" +
           text + "</a:t></a:r><a:br/></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  };
  // Stored last-first: the reader holds the later slide until the earlier one has come.
  return MakeZip({{"ppt/slides/slide2.xml", slide("second@example.com")},
                  {"ppt/slides/slide1.xml", slide("first@example.com")},
                  {"ppt/notesSlides/notesSlide1.xml", slide("notes@example.com")}});
}

// The body has to bring its own office:text, office:spreadsheet or office:presentation element;
// all prefixes it may use are declared on the root.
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

std::string OpenDocument(const std::string& mimetype, const std::string& body) {
  // OpenDocument wants the mimetype member first and uncompressed, so that the type can be read
  // near the start of the file. Keep it at the head of the list and keep the final true, which
  // stores every member.
  return MakeZip({{"mimetype", mimetype},
                  {"content.xml", OpenDocumentContent(body)},
                  {"styles.xml", std::string(kXml) +
                                     R"(<office:document-styles xmlns:office="o" xmlns:text="t">)"
                                     R"(<style:header xmlns:style="s"><text:p>head@example.com)"
                                     "</text:p></style:header></office:document-styles>"},
                  {"meta.xml", std::string(kXml) + "<office:document-meta><office:meta>"
                                                   "<dc:creator>meta@example.com</dc:creator>"
                                                   "</office:meta></office:document-meta>"},
                  {"META-INF/manifest.xml", std::string(kXml) + "<manifest:manifest/>"}},
                 true);
}

// The address crosses a span boundary, "ann@" and "example.com", while the link shows only "x" and
// has its address, with %40 for the @, in the href.
std::string Odt() {
  return OpenDocument("application/vnd.oasis.opendocument.text",
                      "<office:text><text:p>ann@<text:span>example.com</text:span><text:s/>"
                      "<text:tab/><text:a xlink:href=\"mailto:link%40example.com\">x</text:a>"
                      "</text:p></office:text>");
}

std::string Ods() {
  return OpenDocument("application/vnd.oasis.opendocument.spreadsheet",
                      "<office:spreadsheet><table:table><table:table-row><table:table-cell>"
                      "<text:p>cell@example.com</text:p></table:table-cell></table:table-row>"
                      "</table:table></office:spreadsheet>");
}

std::string Odp() {
  return OpenDocument("application/vnd.oasis.opendocument.presentation",
                      "<office:presentation><draw:page><draw:frame><draw:text-box><text:p>"
                      "slide@example.com</text:p></draw:text-box></draw:frame></draw:page>"
                      "</office:presentation>");
}

std::string Chapter(const std::string& body) {
  return std::string(kXml) + R"(<html xmlns="http://www.w3.org/1999/xhtml"><body>)" + body +
         "</body></html>";
}

std::string Epub() {
  // The spine order is c2, c1, c3, unlike the manifest order, and its last entry names an id that
  // no item has. The paths are relative to the package's folder, OEBPS: "Text/two%20words.xhtml"
  // is the member "OEBPS/Text/two words.xhtml", and "../Extra/three.xhtml#start" is
  // "Extra/three.xhtml" once the fragment is dropped.
  const std::string package =
      std::string(kXml) +
      R"(<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">)"
      R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Book</dc:title>)"
      R"(<dc:creator>trent@example.com</dc:creator></metadata><manifest>)"
      R"(<item id="c1" href="Text/one.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="Text/two%20words.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c3" href="../Extra/three.xhtml#start" media-type="application/xhtml+xml"/>)"
      R"(</manifest><spine><itemref idref="c2"/><itemref idref="c1"/><itemref idref="c3"/>)"
      R"(<itemref idref="missing"/></spine></package>)";
  // The package comes last, so whoever reads the members in turn meets the chapters before knowing
  // their order. container.xml is what leads to it; its full-path must match the member's name.
  return MakeZip({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       std::string(kXml) +
           R"(<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
           R"(<rootfiles><rootfile full-path="OEBPS/content.opf")"
           R"( media-type="application/oebps-package+xml"/></rootfiles></container>)"},
      {"Extra/three.xhtml", Chapter("<p>three@example.com</p>")},
      {"OEBPS/Text/one.xhtml", Chapter("<p><a href=\"mailto:one%40example.com\">one</a></p>")},
      {"OEBPS/Text/two words.xhtml", Chapter("<p>two@example.com</p>")},
      {"OEBPS/content.opf", package},
  });
}

const char kHtml[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t@example.com</title>"
    "<style>p{}</style><script>var a='x@example.com';</script></head><body>"
    "<p>Mail html&#46;ent&#x40;example.com or <a href=\"mailto:%68tml.pct@example.org\">us</a>"
    "<br>next&nbsp;line &amp; <b>bo</b>ld@example.com</p><!-- c@example.com -->"
    "<table><tr><td>cell@example.com</td></tr></table></body></html>";

std::string Letter() {
  return "From: =?UTF-8?B?SsO2cmcgU2VuZGVy?= <sender@example.com>\r\n"
         "To: =?utf-8?q?rfc2047=2Euser=40example=2Ecom?= <to@example.com>\r\n"
         "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
         "\r\n"
         "--outer\r\n"
         "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
         "\r\n"
         "--alt\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "\r\n"
         "Reply to x=3Dqp.user@example.com or long.address.sp=\r\n"
         "lit@example.org today.\r\n"
         "--alt\r\n"
         "Content-Type: text/html; charset=windows-1252\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         Base64(kHtml) +
         "--alt--\r\n"
         "--outer\r\n"
         "Content-Type: text/csv; name=\"people.csv\"\r\n"
         "Content-Disposition: attachment; filename=\"people.csv\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         Base64("name,mail\nCsv Person,csv.person@example.com\n") +
         "--outer\r\n"
         "Content-Type: message/rfc822\r\n"
         "\r\n"
         "From: inner@example.com\r\n"
         "Subject: forwarded\r\n"
         "\r\n"
         "inner body@example.com\r\n"
         "--outer--\r\n";
}

std::string Mbox() {
  return "From envelope@example.com Mon Jan  1 00:00:00 2024\n"
         "From: one@example.com\nSubject: first\n\nbody one@example.org\n>From quoted\n\n"
         "From other@example.com Tue Jan  2 00:00:00 2024\n"
         "From: two@example.com\nContent-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\nb=E9two@example.org\n";
}

// The first page has two links: one holds an address, with %40 for the @, and one is a web link
// without any.
std::string Pdf() {
  return MakePdf(
      {{"Write to alice@example.com today", {"mailto:bob%40example.org", "https://example.com/"}},
       {"Second page: carol@example.net", {}}});
}

// A link whose action lies in an object of its own, and an escaped name, as writers leave them.
std::string PdfIndirectLink() {
  // The page names object 6 as its annotation, and that one names object 7 as its action. These
  // references hold only while MakePdf numbers the two extra objects 6 and 7 in this order. #52 is
  // the escape for R, so the key reads /URI.
  return MakePdf({{"Indirect", {}, {"6 0 R"}}}, "",
                 {"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 7 0 R >>",
                  "<< /S /U#52I /URI (mailto:dave%40example.com) >>"});
}

// Writes the byte order mark, then each 16-bit unit in the chosen order: "u" is 75 00 in
// little-endian and 00 75 in big-endian. Surrogate pairs need no special care, as each half is a
// unit of its own.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // The braces build a string of exactly two characters, so a zero byte is kept.
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Serves as the content of most single-member archives below, so those seeds differ in their
// container alone.
const char kPlain[] = "Contact: plain@example.com, other@example.org\n";

// Each corpus: the target it seeds and its files.
std::vector<std::pair<std::string, std::vector<Seed>>> Corpora() {
  // Built once and copied into each corpus that uses them, so a target for one format and the
  // broader ones start from the same documents.
  const std::string docx = Docx(), xlsx = Xlsx(), pptx = Pptx(), odt = Odt(), ods = Ods(),
                    odp = Odp(), epub = Epub(), pdf = Pdf(), letter = Letter(), mbox = Mbox();
  // Mixes mail, text, HTML and a further zip, so that reading the bundle has to choose a reader
  // per member and go down one more level.
  const std::vector<Member> bundle = {
      {"letter.eml", letter},
      {"notes/readme.txt", kPlain},
      {"page.html", kHtml},
      {"inner.zip", MakeArchive(Container::Zip, {{"a.txt", kPlain}})}};
  // The first of each pair becomes the folder name. The length of 25 in broken.txt is needed
  // because its text has a NUL after "end", where a plain literal would stop; it must be recounted
  // when the text changes. Its bytes are a lead byte without its follower, an encoded surrogate
  // and a code point above U+10FFFF, three different errors in UTF-8.
  return {
      {"document",
       {{"letter.eml", letter},
        {"inbox.mbox", mbox},
        {"page.html", kHtml},
        {"plain.txt", kPlain},
        {"utf16.txt", Utf16(u"utf16@example.com", false)},
        {"bundle.zip", MakeArchive(Container::Zip, bundle)},
        {"bundle.tar.gz", MakeArchive(Container::TarGz, bundle)},
        {"log.gz", MakeArchive(Container::Gzip, {{"", kPlain}})},
        {"letter.docx", docx},
        {"book.xlsx", xlsx},
        {"deck.pptx", pptx},
        {"text.odt", odt},
        {"book.epub", epub},
        {"scan.pdf", pdf},
        {"mail-with-office.eml",
         "From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
         "boundary=b\r\n\r\n--b\r\nContent-Type: application/octet-stream; name=x.docx\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
             Base64(docx) + "--b--\r\n"}}},
      {"mail",
       {{"letter.eml", letter},
        {"inbox.mbox", mbox},
        {"plain.eml", "From: a@example.com\nTo: b@example.com\n\nhello c@example.com\n"}}},
      {"html",
       {{"page.html", kHtml},
        {"utf16.html", Utf16(u"<html><body><p>u16@example.com</p></body></html>", false)},
        {"xhtml.html", Chapter("<p>x&#64;example.com</p>")},
        {"latin1.html",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=iso-8859-1\"></head><body>caf\xE9@example.com</body></html>"}}},
      {"archive",
       {{"bundle.zip", MakeArchive(Container::Zip, bundle)},
        {"stored.zip", MakeArchive(Container::ZipStored, bundle)},
        {"encrypted.zip", MakeArchive(Container::EncryptedZip, {{"a.txt", kPlain}})},
        {"bundle.tar", MakeArchive(Container::Tar, {{"a.txt", kPlain}, {"b.html", kHtml}})},
        {"bundle.tar.gz", MakeArchive(Container::TarGz, {{"a.txt", kPlain}})},
        {"bundle.7z", MakeArchive(Container::SevenZip, {{"a.txt", kPlain}})},
        {"log.gz", MakeArchive(Container::Gzip, {{"", kPlain}})},
        {"log.bz2", MakeArchive(Container::Bzip2, {{"", kPlain}})},
        {"log.xz", MakeArchive(Container::Xz, {{"", kPlain}})},
        {"log.zst", MakeArchive(Container::Zstd, {{"", kPlain}})}}},
      {"ooxml", {{"letter.docx", docx}, {"book.xlsx", xlsx}, {"deck.pptx", pptx}}},
      {"opendocument", {{"text.odt", odt}, {"sheet.ods", ods}, {"slides.odp", odp}}},
      {"epub", {{"book.epub", epub}}},
      {"pdf", {{"two-pages.pdf", pdf}, {"indirect-link.pdf", PdfIndirectLink()}}},
      {"picture",
       {{"strokes.png", SmallPicture(IFF_PNG)},
        {"strokes.jpg", SmallPicture(IFF_JFIF_JPEG)},
        {"two-pages.tif", SmallPicture(IFF_TIFF, true)},
        {"strokes.bmp", SmallPicture(IFF_BMP)},
        {"strokes.gif", SmallPicture(IFF_GIF)},
        {"strokes.webp", SmallPicture(IFF_WEBP)},
        {"strokes.pgm", SmallPicture(IFF_PNM)},
        {"grey.png", GreyPng(64, 32)},
        {"bomb.tif", TiffBomb()}}},
      {"recognize",
       {{"letter.eml", letter},
        {"inbox.mbox", mbox},
        {"page.html", kHtml},
        {"plain.txt", kPlain},
        {"bundle.zip", MakeArchive(Container::Zip, bundle)},
        {"log.gz", MakeArchive(Container::Gzip, {{"", kPlain}})},
        {"letter.docx", docx},
        {"text.odt", odt},
        {"book.epub", epub},
        {"scan.pdf", pdf}}},
      {"xml_text",
       {{"document.xml", Word(WordBody())},
        {"content.xml", OpenDocumentContent("<office:text><text:p>a@example.com</text:p>"
                                            "</office:text>")},
        {"entity.xml", std::string(kXml) + "<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>"}}},
      {"text_file",
       {{"plain.txt", kPlain},
        {"utf8-bom.txt", "\xEF\xBB\xBFmark@example.com\n"},
        {"utf16le.txt", Utf16(u"le@example.com\n", false)},
        {"utf16be.txt", Utf16(u"be@example.com\n", true)},
        {"broken.txt", std::string("bad \xC3( \xED\xA0\x80 \xF4\x90\x80\x80 end\0after", 25)}}},
  };
}

}  // namespace
}  // namespace tessarine::testing

int main(int argc, char** argv) {
  // Checked before anything is built or written, so a wrong call leaves the disk as it was.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  for (const auto& [target, seeds] : tessarine::testing::Corpora()) {
    const fs::path folder = fs::path(argv[1]) / target;
    // Makes missing parent folders too and accepts those that exist, so the program can be run
    // again over an older corpus. Failure throws and ends the run.
    fs::create_directories(folder);
    for (const auto& seed : seeds) {
      // Binary mode keeps Windows from turning \n into \r\n, which would change the documents and
      // spoil the compressed ones. A file of the same name is replaced; others in the folder stay,
      // so a renamed seed leaves its old file behind.
      std::ofstream(folder / seed.name, std::ios::binary) << seed.bytes;
    }
  }
  return 0;
}
