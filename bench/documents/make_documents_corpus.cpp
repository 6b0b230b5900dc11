// make-documents-corpus DIR EXPECTED [FILES]: writes the documents benchmark's corpus, FILES
// files (default 1200) of mixed documents, mail and archives, half under DIR/part1 and half
// under DIR/part2 with the same mix, and to EXPECTED (outside DIR, or it would be scanned too)
// every address placed in them (lower case, sorted, one per line). Deterministic: the same
// arguments give the same bytes on every machine (its own random source, fixed timestamps). See
// bench/DOCUMENTS.md.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/SplitMix.h"

namespace {

using tessarine::bench::SplitMix;

// Builds a test corpus of generated documents and a list of the addresses hidden in them. The main
// loop picks a document kind from the file's index and a size from the random source, has Corpus
// build the bytes in memory and writes them out. Addresses meant to be found go through
// Corpus::Address(), which records them, so the list is complete only after the last document is
// built. Sizes and contents come from one shared random stream, so an added, dropped or moved draw
// changes everything generated after it.
constexpr uint64_t kSeed = 0xD0C5C0FFEE2026ULL;

// Entries here and in the tables below are picked by position, so reordering or adding one changes
// the corpus. They must stay lower-case ASCII: EXPECTED is written without any case folding, and
// Name() capitalises by plain arithmetic on the first letter.
const char* const kFirst[] = {"alice",  "bob",   "carol", "dave",    "erin",   "frank",  "grace",
                              "heidi",  "ivan",  "judy",  "mallory", "niaj",   "olivia", "peggy",
                              "rupert", "sybil", "trent", "victor",  "walter", "yvonne", "zoe",
                              "amir",   "bea",   "chen",  "dmitri",  "elena",  "farid",  "gita",
                              "hugo",   "ines",  "jonas", "kenji",   "lena",   "marco",  "nora"};
const char* const kLast[] = {"smith",  "jones",   "garcia",  "miller", "davis",  "martin",
                             "muller", "schmidt", "dubois",  "rossi",  "tanaka", "kowalski",
                             "novak",  "silva",   "ivanova", "larsen", "nguyen", "okafor",
                             "haddad", "fischer", "moreau",  "conti",  "sato",   "berg"};
const char* const kDomain[] = {"example",   "acme-corp", "northwind", "contoso",  "globex",
                               "initech",   "umbrella",  "hooli",     "vandelay", "wayne-ent",
                               "stark-ind", "cyberdyne", "tyrell",    "soylent",  "aperture",
                               "blackmesa", "oscorp",    "wonka",     "monarch",  "dunder"};
const char* const kTld[] = {"com", "org", "net", "de", "fr", "io", "info", "co.uk", "nl", "ch"};
// No word holds an @ or a character that XML or PDF strings must escape, so filler prose cannot
// form an address by itself. Brackets come into a line only around an address.
const char* const kWords[] = {
    "the",      "report",  "meeting", "project", "budget",   "please",  "review",  "attached",
    "quarter",  "results", "team",    "contact", "schedule", "update",  "invoice", "customer",
    "delivery", "thanks",  "regards", "agenda",  "notes",    "draft",   "final",   "version",
    "shipping", "order",   "account", "support", "ticket",   "issue",   "release", "planning",
    "and",      "of",      "to",      "for",     "with",     "on",      "in",      "from",
    "is",       "was",     "will",    "be",      "we",       "our",     "your",    "this",
    "that",     "it",      "as",      "at",      "by",       "an",      "or",      "not",
    "data",     "figures", "chapter", "section", "table",    "summary", "market",  "sales"};

// XML and PDF strings of the corpus never need more than these escapes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // One pass over the input, so the ampersand of an inserted entity is not escaped again:
      // <a&b> becomes &lt;a&amp;b&gt;. The apostrophe passes through, so an attribute that takes
      // this output needs double quotes.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A PDF literal string ends at its closing parenthesis, so parentheses and backslashes get a
// backslash in front. Line() does put some addresses in parentheses.
std::string PdfEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Encodes three bytes to four characters and breaks the line once it reaches lineLength: at 76
// columns that is 19 groups, or 57 input bytes. Non-empty output ends in exactly one line feed,
// which Mail() relies on; empty input gives an empty string.
std::string Base64(std::string_view data, size_t lineLength = 76) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    const uint32_t b0 = static_cast<unsigned char>(data[i]);
    // Missing bytes of the last group count as zero and their characters become padding. "Ma"
    // gives n = 0x4D6100, whose first three sextets are 19, 22 and 4, so the result is "TWE=".
    const uint32_t b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
    const uint32_t b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
    const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < data.size() ? kAlphabet[n & 63] : '=');
    column += 4;
    if (column >= lineLength) {
      out.push_back('\n');
      column = 0;
    }
  }
  if (column > 0) out.push_back('\n');
  return out;
}

// Quoted-printable with soft line breaks at 76 columns, which fall anywhere, inside an
// address too.
std::string QuotedPrintable(std::string_view text) {
  std::string out;
  size_t column = 0;
  for (char c : text) {
    // Line feeds stay literal as hard line breaks and restart the column count; everything else is
    // subject to the soft breaks below.
    if (c == '\n') {
      out.push_back('\n');
      column = 0;
      continue;
    }
    char encoded[4];
    const unsigned char u = static_cast<unsigned char>(c);
    // The equals sign introduces an escape, so it must itself be written as =3D. The @ counts as
    // plain, so addresses stay readable except where a soft break cuts them.
    const bool plain = u >= 33 && u <= 126 && u != '=';
    const bool space = c == ' ';
    if (plain || space) {
      encoded[0] = c;
      encoded[1] = '\0';
    } else {
      std::snprintf(encoded, sizeof encoded, "=%02X", u);
    }
    const size_t length = std::string_view(encoded).size();
    // The limit is 75 because the soft break adds an equals sign of its own, making 76. An escape
    // such as =3D is measured whole, so it is never split between two lines.
    if (column + length > 75) {
      out += "=\n";
      column = 0;
    }
    out += encoded;
    column += length;
  }
  return out;
}

// Returns a zlib stream, header and checksum included, which is the form that PDF's FlateDecode
// filter expects.
std::string Deflate(std::string_view data) {
  // compressBound gives the worst case, so the buffer is large enough even for data that does not
  // shrink. compress2 then overwrites size with the real length, and the resize cuts off the
  // unused tail.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                6) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  out.resize(size);
  return out;
}

// One file inside a container: its path there and its uncompressed bytes.
struct Member {
  std::string name;
  std::string data;
};

// A container written by libarchive: "zip", or "tar" (gzip-compressed), or "gz" (one member,
// raw gzip stream).
std::string Archive(const std::vector<Member>& members, std::string_view kind) {
  std::string bytes;
  archive* a = archive_write_new();
  if (kind == "zip") {
    archive_write_set_format_zip(a);
  } else if (kind == "tar") {
    // The tar format and the gzip filter are separate layers in libarchive: the members are laid
    // out as a tar stream, which the filter then compresses as a whole.
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    // A null value switches the option off, so the gzip header does not carry the time of the run,
    // which would make each run's bytes differ.
    archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
  } else {
    // The raw format writes just the member's data, without its name, and accepts a single
    // regular-file entry; a second member would fail at its header.
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
  }
  // A last block size of 1 means no padding, so the output ends where the data ends.
  archive_write_set_bytes_in_last_block(a, 1);
  // libarchive hands over finished output piece by piece, and client is the address of bytes given
  // to archive_write_open. The return value must be the number of bytes taken, or libarchive
  // treats the write as short or failed.
  auto write = [](archive*, void* client, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  if (archive_write_open(a, &bytes, nullptr, write, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1767225600, 0);  // fixed: the same bytes on every run
    // The size must be known before the header is written, since the header carries it and the
    // data that follows is held to it.
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(a));
    }
    archive_write_data(a, member.data.data(), member.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes what the compressor and the format still hold, such as the zip central
  // directory, into bytes, so bytes is complete only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

// Builds each kind of document as a string. All builders share rng_ and placed_, so the order in
// which they are called decides their content, and an address made for a nested document, such as
// a mail attachment, is recorded like any other.
class Corpus {
 public:
  Corpus() : rng_(kSeed) {
    // The address pool has a random source of its own, so changing how the pool is built leaves
    // the sequence of draws in rng_ untouched.
    SplitMix names(kSeed ^ 0x5A5A);
    for (int i = 0; i < 30000; ++i) {
      const std::string first = names.Pick(kFirst);
      const std::string last = names.Pick(kLast);
      std::string local;
      // For alice and smith the forms are alice.smith, asmith, alice_smith, alice-smith42 and
      // alice317. The same address can come up more than once in the pool; placed_ is a set, so it
      // is still listed once.
      switch (names.Below(5)) {
        case 0:
          local = first + "." + last;
          break;
        case 1:
          local = first.substr(0, 1) + last;
          break;
        case 2:
          local = first + "_" + last;
          break;
        case 3:
          local = first + "-" + last + std::to_string(names.Below(100));
          break;
        default:
          local = first + std::to_string(names.Below(1000));
          break;
      }
      pool_.push_back(local + "@" + names.Pick(kDomain) + "." + names.Pick(kTld));
    }
  }

  // Returned by reference so that main draws from the same stream as the builders; a copy would
  // repeat the numbers the builders use.
  SplitMix& rng() { return rng_; }
  const std::set<std::string>& placed() const { return placed_; }

  // An address that the corpus now holds: often one of a few hundred, often a rare one.
  std::string Address() {
    // The first 300 pool entries take 60 percent of the draws, plus their share of the rest: 40
    // percent of 300 / 30000, or 0.4 percent. The other 29700 entries share what remains, which
    // makes them the rare ones.
    const size_t index =
        rng_.Percent(60) ? rng_.Below(300) : rng_.Below(static_cast<uint32_t>(pool_.size()));
    // Recorded as soon as it is drawn, so a caller must write the result into a document; a
    // dropped one would be expected but nowhere to be found.
    placed_.insert(pool_[index]);
    return pool_[index];
  }

  // A line of prose of about `length` characters, now and then with an address in it.
  std::string Line(size_t length, uint32_t addressPercent = 15) {
    std::string line;
    // Whole words are added until the length is reached, so length is a minimum and the last word
    // or address may run past it. A length of 0 gives an empty line.
    while (line.size() < length) {
      if (!line.empty()) line.push_back(' ');
      // The chance applies to each word, not to the line: the default 15 gives 15 / 4 + 1 = 4
      // percent, 40 gives 11, and 0 still leaves 1.
      if (rng_.Percent(addressPercent / 4 + 1)) {
        switch (rng_.Below(4)) {
          case 0:
            line += "<" + Address() + ">";
            break;
          case 1:
            line += "(" + Address() + ")";
            break;
          case 2:
            line += Address() + ",";
            break;
          default:
            line += Address();
            break;
        }
      } else {
        line += rng_.Pick(kWords);
      }
    }
    return line;
  }

  // Whole lines, each ending in a line feed, until there are at least this many bytes; the result
  // can exceed the request by part of a line.
  std::string Text(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += Line(rng_.Between(40, 90)) + "\n";
    return text;
  }

  // Writes a PDF by hand: the objects are collected as strings first, then written in order with
  // their offsets noted for the cross-reference table. Object numbers start at 1, so objects[i] is
  // object i + 1, and right after a push_back objects.size() is the number of the object just
  // added.
  std::string Pdf(size_t pages) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Holds the place of object 2, the page tree, which can be written only when the numbers of
    // all pages are known. Catalog and pages already refer to it as 2 0 R.
    objects.push_back("");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
        " /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (size_t p = 0; p < pages; ++p) {
      // The text starts at y = 760 with a leading of 11, and each ' operator moves down one line
      // before it shows its string. With 64 lines the last one sits at 760 - 64 * 11 = 56, still
      // on the page.
      std::string content = "BT /F1 9 Tf 11 TL 50 760 Td\n";
      const int lines = static_cast<int>(rng_.Between(30, 64));
      for (int l = 0; l < lines; ++l) {
        content += '(';
        content += PdfEscape(Line(rng_.Between(50, 88)));
        content += ") '\n";
      }
      content += "ET\n";
      std::string resources = "/Font << /F1 3 0 R >>";
      // Figures and scans: image data that no text extraction needs to look at.
      if (rng_.Percent(20)) {
        const uint32_t side = rng_.Between(64, 256);
        // Three bytes per pixel, so a side of 64 gives 12288 bytes and a side of 256 gives 196608.
        // They are random and stored without a filter, so they add real bulk to the file.
        std::string pixels(size_t(side) * side * 3, '\0');
        for (char& c : pixels) c = static_cast<char>(rng_.Below(256));
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) +
                          " /Height " + std::to_string(side) +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                          std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
        // The name Im1 can be used again on the next page, because each page gets a resource
        // dictionary of its own.
        resources += " /XObject << /Im1 " + std::to_string(objects.size()) + " 0 R >>";
        content += "q 200 0 0 200 350 40 cm /Im1 Do Q\n";
      }
      // Compressed only now, since the image branch above may still have added its drawing command
      // to the content.
      const std::string packed = Deflate(content);
      objects.push_back("<< /Length " + std::to_string(packed.size()) +
                        " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
      // Saved here because the link annotations below add objects too, after which objects.size()
      // no longer names the content stream.
      const size_t contentNumber = objects.size();
      std::string annots;
      const uint32_t links = rng_.Percent(40) ? rng_.Between(1, 3) : 0;
      for (uint32_t i = 0; i < links; ++i) {
        // The plain form is what Address() recorded, so a reader has to undo the %40 to arrive at
        // the expected address.
        std::string target = Address();
        // Link targets are often escaped: %40 for the @.
        if (rng_.Percent(50)) target.replace(target.find('@'), 1, "%40");
        objects.push_back("<< /Type /Annot /Subtype /Link /Rect [50 " +
                          std::to_string(40 + 20 * i) + " 200 " + std::to_string(55 + 20 * i) +
                          "] /Border [0 0 0] /A << /S /URI /URI (mailto:" + PdfEscape(target) +
                          ") >> >>");
        annots += std::to_string(objects.size()) + " 0 R ";
      }
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                        std::to_string(contentNumber) + " 0 R /Resources << " + resources +
                        " >> /Annots [" + annots + "] >>");
      kids += std::to_string(objects.size()) + " 0 R ";
    }
    // A single page without image or links has its content as object 4 and itself as object 5,
    // which gives /Kids [5 0 R ] and /Count 1.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    // The comment line of four bytes above 127 is the customary sign to other programs that the
    // file is binary.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
      // Offsets count from the start of the file and must be taken before the object is appended.
      // The header is 9 + 6 bytes long, so object 1 starts at offset 15.
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table has one entry more than there are objects: entry 0 is the head of the free list,
    // with generation 65535.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char line[32];
      // A cross-reference entry must be exactly 20 bytes, here with a space and a line feed at its
      // end, because readers find entries by multiplication. Object 1 gets 0000000015 00000 n.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }

  // Runs of other formatting split a paragraph anywhere, an address too.
  std::string WordRuns(const std::string& text) {
    std::string runs;
    size_t at = 0;
    while (at < text.size()) {
      // The text is cut before it is escaped, so a cut can fall inside an address but never inside
      // an entity. The minimum keeps the last run within the text.
      const size_t length = std::min<size_t>(text.size() - at, rng_.Between(3, 60));
      runs += "<w:r>";
      if (rng_.Percent(30)) runs += "<w:rPr><w:b/></w:rPr>";
      // Without xml:space="preserve" a reader may drop a space at the edge of a run, and the words
      // on both sides of the cut would join.
      runs += "<w:t xml:space=\"preserve\">" + XmlEscape(text.substr(at, length)) + "</w:t></w:r>";
      at += length;
    }
    return runs;
  }

  // The paragraphs and the link relationships are built first, drawing from rng_ as they go, and
  // are then wrapped into the parts of a Word package.
  std::string Docx(size_t paragraphs) {
    std::string body, rels;
    int nextId = 10;
    for (size_t p = 0; p < paragraphs; ++p) {
      body += "<w:p>" + WordRuns(Line(rng_.Between(40, 400)));
      if (rng_.Percent(5)) {
        // The same id must appear in the relationship and in the w:hyperlink element. The address
        // stands only in the relationships part, while the body shows just the link text, so
        // reading document.xml alone misses it.
        const std::string id = "rId" + std::to_string(nextId++);
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "hyperlink\" Target=\"mailto:" +
                Address() + "\" TargetMode=\"External\"/>";
        body += "<w:hyperlink r:id=\"" + id +
                "\"><w:r><w:t xml:space=\"preserve\"> write to us</w:t></w:r></w:hyperlink>";
      }
      body += "</w:p>";
    }
    return Archive(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>"},
         {"word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<w:body>" +
              body + "</w:body></w:document>"},
         {"word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\">" +
              rels + "</Relationships>"},
         {"docProps/core.xml",
          "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>" +
              Address() + "</dc:creator></cp:coreProperties>"}},
        "zip");
  }

  // Column A holds numbers, and B to D hold shared strings. Column E holds an inline string in
  // about 30 percent of rows and a shared one otherwise, so both ways of storing cell text occur.
  std::string Xlsx(size_t rows) {
    std::string shared, sheet;
    size_t strings = 0;
    for (size_t r = 1; r <= rows; ++r) {
      sheet += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 0; c < 5; ++c) {
        const std::string cell = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
        if (c == 0) {
          sheet += "<c r=\"" + cell + "\"><v>" + std::to_string(rng_.Below(100000)) + "</v></c>";
        } else if (c == 4 && rng_.Percent(30)) {
          sheet += "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>" + XmlEscape(Line(20, 60)) +
                   "</t></is></c>";
        } else {
          // The cell stores the position of its string in the shared table, so the append and the
          // counter must move together. If E1 is shared, B1 to E1 get 0 to 3 and B2 gets 4.
          shared += "<si><t>" + XmlEscape(Line(rng_.Between(5, 40), 40)) + "</t></si>";
          sheet += "<c r=\"" + cell + "\" t=\"s\"><v>" + std::to_string(strings++) + "</v></c>";
        }
      }
      sheet += "</row>";
    }
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    return Archive(
        {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
         {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + ns + "/>"},
         {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" +
                                          sheet + "</sheetData></worksheet>"},
         {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns + " count=\"" +
                                      std::to_string(strings) + "\">" + shared + "</sst>"}},
        "zip");
  }

  // One XML part per slide, numbered from 1, with six paragraphs in each. A paragraph is a single
  // run here, so addresses are not cut as they are in Docx().
  std::string Pptx(size_t slides) {
    std::vector<Member> members = {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"}};
    for (size_t s = 1; s <= slides; ++s) {
      std::string paragraphs;
      for (int p = 0; p < 6; ++p) {
        paragraphs +=
            "<a:p><a:r><a:t>" + XmlEscape(Line(rng_.Between(20, 80))) + "</a:t></a:r></a:p>";
      }
      members.push_back(
          {"ppt/slides/slide" + std::to_string(s) + ".xml",
           "<?xml version=\"1.0\"?><p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/"
           "2006/main\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
           "<p:cSld><p:spTree><p:sp><p:txBody>" +
               paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
    }
    return Archive(members, "zip");
  }

  // Text document and spreadsheet share the same paragraphs; for a sheet, each one becomes a row
  // with a single cell.
  std::string OpenDocument(bool sheet, size_t paragraphs) {
    std::string body;
    for (size_t p = 0; p < paragraphs; ++p) {
      const std::string line = XmlEscape(Line(rng_.Between(40, 300)));
      // A span around part of the paragraph: an address may be cut by it.
      size_t cut = rng_.Below(static_cast<uint32_t>(line.size()));
      const size_t entity = line.rfind('&', cut);
      // The line is already escaped here, so a cut inside an entity would break the XML and is
      // moved back to its ampersand. In "a &lt;b" the entity spans positions 2 to 5: cuts at 3, 4
      // or 5 become 2, while a cut at 6 stays.
      if (entity != std::string::npos && line.find(';', entity) >= cut) cut = entity;
      std::string paragraph = "<text:p>" + line.substr(0, cut) +
                              "<text:span text:style-name=\"T1\">" + line.substr(cut) +
                              "</text:span>";
      if (rng_.Percent(5)) {
        paragraph +=
            " <text:a xlink:type=\"simple\" xlink:href=\"mailto:" + Address() + "\">mail</text:a>";
      }
      paragraph += "</text:p>";
      body += sheet ? "<table:table-row><table:table-cell>" + paragraph +
                          "</table:table-cell></table:table-row>"
                    : paragraph;
    }
    const std::string mime = sheet ? "application/vnd.oasis.opendocument.spreadsheet"
                                   : "application/vnd.oasis.opendocument.text";
    const std::string wrapped =
        sheet ? "<office:spreadsheet><table:table>" + body + "</table:table></office:spreadsheet>"
              : "<office:text>" + body + "</office:text>";
    // Archive() keeps the order of the members, so mimetype comes first in the zip, where programs
    // look to identify the format.
    return Archive(
        {{"mimetype", mime},
         {"content.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body>" +
              wrapped + "</office:body></office:document-content>"},
         {"META-INF/manifest.xml",
          "<?xml version=\"1.0\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:"
          "opendocument:xmlns:manifest:1.0\"/>"}},
        "zip");
  }

  // Each chapter is entered in the manifest and the spine under the same id as it is written. The
  // hrefs are relative to content.opf, which is why the chapters lie in OEBPS beside it.
  std::string Epub(size_t chapters) {
    std::string manifest, spine;
    std::vector<Member> members = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:"
         "opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
         "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
    for (size_t c = 1; c <= chapters; ++c) {
      const std::string id = "c" + std::to_string(c);
      manifest += "<item id=\"" + id + "\" href=\"" + id +
                  ".xhtml\" media-type=\"application/xhtml+xml\"/>";
      spine += "<itemref idref=\"" + id + "\"/>";
      std::string body;
      for (int p = 0; p < 30; ++p)
        body += "<p>" + XmlEscape(Line(rng_.Between(60, 300))) + "</p>\n";
      members.push_back({"OEBPS/" + id + ".xhtml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html "
                         "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                             id + "</title></head><body>\n" + body + "</body></html>\n"});
    }
    // Added after the loop because the manifest and the spine are complete only then.
    members.push_back(
        {"OEBPS/content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>" +
             Address() + "</dc:creator></metadata><manifest>" + manifest + "</manifest><spine>" +
             spine + "</spine></package>"});
    return Archive(members, "zip");
  }

  // Builds one message whose body is plain, quoted-printable or base64, optionally with one
  // attachment. bodyBytes counts the text before it is encoded.
  std::string Mail(size_t bodyBytes, bool withAttachment) {
    std::string headers = "From: " + Name() + " <" + Address() + ">\nTo: " + Address();
    for (uint32_t i = rng_.Below(3); i > 0; --i) headers += ", " + Name() + " <" + Address() + ">";
    // The Message-ID has the shape of an address but does not come from Address(), so it is not in
    // EXPECTED. The subject asks for 0 percent, which still lets an address in now and then, and
    // that one is recorded.
    headers += "\nCc: " + Address() + "\nSubject: " + Line(30, 0) +
               "\nDate: Thu, 01 Jan 2026 10:00:00 +0000\nMessage-ID: <" +
               std::to_string(rng_.Next()) + "@mail.example.com>\nMIME-Version: 1.0\n";
    const std::string text = Text(bodyBytes);
    std::string body;
    std::string part;
    // Each form of part starts with its own content headers and a blank line. It can therefore
    // either complete the message headers directly or stand as the first part of a multipart body.
    switch (rng_.Below(3)) {
      case 0:
        part = "Content-Type: text/plain; charset=utf-8\n\n" + text;
        break;
      case 1:
        part =
            "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: "
            "quoted-printable\n\n" +
            QuotedPrintable(text);
        break;
      default:
        part = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
               Base64(text);
        break;
    }
    if (!withAttachment) return headers + part;
    std::string name, type, data;
    switch (rng_.Below(3)) {
      case 0:
        name = "report.pdf", type = "application/pdf", data = Pdf(rng_.Between(1, 6));
        break;
      case 1:
        name = "notes.docx";
        type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        data = Docx(rng_.Between(10, 80));
        break;
      default:
        name = "list.txt", type = "text/plain", data = Text(rng_.Between(2000, 30000));
        break;
    }
    // The characters =_ cannot occur in the parts: in quoted-printable an equals sign is followed
    // by hex digits or a line feed, in base64 by another one or a line feed, and the plain text
    // has none.
    const std::string boundary = "=_b" + std::to_string(rng_.Next());
    // A boundary must begin its line. The first part gets a line feed added for that, while the
    // closing boundary relies on the one that ends the Base64() output.
    return headers + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" +
           boundary + "\n" + part + "\n--" + boundary + "\nContent-Type: " + type + "; name=\"" +
           name + "\"\nContent-Disposition: attachment; filename=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\n\n" + Base64(data) + "--" + boundary + "--\n";
  }

  std::string Mbox(size_t bytes) {
    std::string mbox;
    // Messages are added whole, so the mailbox ends up at or above the requested size by up to one
    // message.
    while (mbox.size() < bytes) {
      std::string message = Mail(rng_.LogUniform(500, 20000), rng_.Percent(10));
      // mboxrd: a body line that starts with "From " is quoted.
      for (size_t at = message.find("\nFrom "); at != std::string::npos;
           at = message.find("\nFrom ", at + 2)) {
        // The quote mark goes after the line feed, which moves the F to at + 2, where the next
        // search begins, so the same line is not found again.
        message.insert(at + 1, 1, '>');
      }
      // A message already ends in a line feed, so the one added here makes the blank line that
      // separates it from the next "From " line. The sender in that line is fixed text and is not
      // in EXPECTED.
      mbox += "From sender@example.com Thu Jan  1 10:00:00 2026\n" + message + "\n";
    }
    return mbox;
  }

 private:
  // A first name for display beside an address, capitalised by ASCII arithmetic, which holds only
  // while each entry of kFirst starts with a lower-case letter.
  std::string Name() {
    std::string first = rng_.Pick(kFirst);
    first[0] = static_cast<char>(first[0] - 'a' + 'A');
    return first;
  }

  SplitMix rng_;
  std::vector<std::string> pool_;
  std::set<std::string> placed_;
};

// Replaces an existing file. Binary mode keeps line feeds unchanged on every platform.
void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers it together
  // with the write.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-documents-corpus DIR EXPECTED [FILES]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // atoi gives 0 for text that is not a number; with 0 or less the loop does not run and EXPECTED
  // is written empty.
  const int files = argc > 3 ? std::atoi(argv[3]) : 1200;
  // Existing directories are accepted and nothing in them is deleted: documents from an earlier,
  // longer run stay in place, while EXPECTED lists just this run's addresses.
  std::filesystem::create_directories(dir / "part1");
  std::filesystem::create_directories(dir / "part2");
  Corpus corpus;
  SplitMix& rng = corpus.rng();
  for (int i = 0; i < files; ++i) {
    // Both halves get the same mix: consecutive files go to alternate halves.
    const std::filesystem::path folder = dir / (i % 2 == 0 ? "part1" : "part2");
    char stem[32];
    std::snprintf(stem, sizeof stem, "doc%05d", i);
    std::string name, bytes;
    // Halving i gives each pair of consecutive files the same kind, one for each part: 10 and 11
    // both give 5, a .docx. The cycle is 40 files long, so the default 1200 files make 30 cycles
    // with 10 PDFs in each, 300 in all.
    switch ((i / 2) % 20) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        name = ".pdf", bytes = corpus.Pdf(rng.LogUniform(1, 80));
        break;
      case 5:
      case 6:
      case 7:
        name = ".docx", bytes = corpus.Docx(rng.LogUniform(20, 1500));
        break;
      case 8:
      case 9:
        name = ".xlsx", bytes = corpus.Xlsx(rng.LogUniform(20, 3000));
        break;
      case 10:
        name = ".odt", bytes = corpus.OpenDocument(false, rng.LogUniform(20, 1500));
        break;
      case 11:
        // This slot comes up once per cycle, and i / 40 is the number of the cycle, so the three
        // kinds take turns: files 22 and 23 are .pptx, 62 and 63 .ods, 102 and 103 .epub.
        switch ((i / 40) % 3) {
          case 0:
            name = ".pptx", bytes = corpus.Pptx(rng.LogUniform(3, 60));
            break;
          case 1:
            name = ".ods", bytes = corpus.OpenDocument(true, rng.LogUniform(20, 1500));
            break;
          default:
            name = ".epub", bytes = corpus.Epub(rng.LogUniform(3, 40));
            break;
        }
        break;
      case 12:
      case 13:
      case 14:
        name = ".eml", bytes = corpus.Mail(rng.LogUniform(500, 60000), rng.Percent(40));
        break;
      case 15:
        name = ".mbox", bytes = corpus.Mbox(rng.LogUniform(300000, 8000000));
        break;
      case 16:
        name = ".log.gz",
        bytes = Archive({{"log", corpus.Text(rng.LogUniform(50000, 3000000))}}, "gz");
        break;
      case 17:
      case 18: {
        std::vector<Member> members;
        // Counts down, so with three members the archive holds m3, m2 and m1 in that order.
        for (uint32_t m = rng.Between(2, 8); m > 0; --m) {
          const std::string n = "m" + std::to_string(m);
          switch (rng.Below(4)) {
            case 0:
              members.push_back({n + ".txt", corpus.Text(rng.LogUniform(2000, 400000))});
              break;
            case 1:
              // Mail inside an archive gets no attachment, so documents are not nested a level
              // deeper here.
              members.push_back({n + ".eml", corpus.Mail(rng.LogUniform(500, 30000), false)});
              break;
            case 2:
              members.push_back({n + ".pdf", corpus.Pdf(rng.LogUniform(1, 20))});
              break;
            default:
              members.push_back({n + ".docx", corpus.Docx(rng.LogUniform(20, 400))});
              break;
          }
        }
        // Slots 17 and 18 fill their members in the same way and differ only in the container.
        const bool zip = (i / 2) % 20 == 17;
        name = zip ? ".zip" : ".tar.gz";
        bytes = Archive(members, zip ? "zip" : "tar");
        break;
      }
      default:
        name = ".txt", bytes = corpus.Text(rng.LogUniform(2000, 600000));
        break;
    }
    WriteFile(folder / (std::string(stem) + name), bytes);
  }
  std::string expected;
  // The set iterates in sorted order without duplicates, so the list needs no further work. This
  // must come after the loop, as each document may still add addresses.
  for (const std::string& address : corpus.placed()) expected += address + "\n";
  WriteFile(argv[2], expected);
  std::fprintf(stderr, "%d files, %zu addresses placed\n", files, corpus.placed().size());
  return 0;
}
