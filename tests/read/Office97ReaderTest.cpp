// Word, Excel and PowerPoint 97-2003 on compound files that the tests write record by record:
// the text through Word's piece table (8-bit and UTF-16 pieces) with its stories as nested
// files, Excel's sheets one by one (shared strings running on into CONTINUE records, labels,
// formula results, comments, hyperlinks), PowerPoint's text atoms and hyperlinks, embedded
// objects; encrypted, damaged and unknown compound files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/Recognize.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/CfbFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::CfbStream;
using testing::Lines;
using testing::MakeCompoundFile;
using testing::PutU32;
using testing::ReadTest;

void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

std::string Utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A Word document: the stories' texts (main, footnotes, headers) in two pieces, the first
// 8-bit, the rest UTF-16; flags as the file header gives them (0x0200: the table is "1Table").
std::string MakeDoc(const std::string& main, const std::string& footnotes,
                    const std::string& headers, uint16_t flags = 0x0200,
                    std::vector<CfbStream> more = {}) {
  std::string word(0x800, '\0');
  PutU16(word, 0, 0xA5EC);
  PutU16(word, 2, 0x00C1);
  PutU16(word, 0x0A, flags);
  PutU16(word, 0x20, 14);  // csw
  PutU16(word, 0x3E, 22);  // cslw
  PutU32(word, 0x40 + 4 * 3, static_cast<uint32_t>(main.size()));
  PutU32(word, 0x40 + 4 * 4, static_cast<uint32_t>(footnotes.size()));
  PutU32(word, 0x40 + 4 * 5, static_cast<uint32_t>(headers.size()));
  PutU16(word, 0x98, 93);  // cbRgFcLcb
  const uint32_t first = 0x800;
  word += main;
  const uint32_t second = static_cast<uint32_t>(word.size());
  word += Utf16(footnotes + headers);

  const uint32_t cps[] = {0, static_cast<uint32_t>(main.size()),
                          static_cast<uint32_t>(main.size() + footnotes.size() + headers.size())};
  std::string plc;
  for (uint32_t cp : cps) plc.append(reinterpret_cast<const char*>(&cp), 4);
  for (uint32_t fc : {(first * 2) | 0x40000000u, second}) {
    std::string pcd(8, '\0');
    PutU32(pcd, 2, fc);
    plc += pcd;
  }
  std::string clx = "\x01\x02\x00\xAA\xBB"s;  // a property modifier to step over
  clx += '\x02';
  std::string length(4, '\0');
  PutU32(length, 0, static_cast<uint32_t>(plc.size()));
  clx += length + plc;
  std::string table(16, '\0');
  PutU32(word, 0x1A2, static_cast<uint32_t>(table.size()));
  PutU32(word, 0x1A6, static_cast<uint32_t>(clx.size()));
  table += clx;
  std::vector<CfbStream> streams = {{"WordDocument", word}, {"1Table", table}};
  for (CfbStream& stream : more) streams.push_back(std::move(stream));
  return MakeCompoundFile(streams);
}

std::string Record(uint16_t type, const std::string& data) {
  std::string out(4, '\0');
  PutU16(out, 0, type);
  PutU16(out, 2, static_cast<uint16_t>(data.size()));
  return out + data;
}

// A BIFF8 XLUnicodeString: 16-bit count, options, 8-bit characters.
std::string XlString(const std::string& text) {
  std::string out(3, '\0');
  PutU16(out, 0, static_cast<uint16_t>(text.size()));
  return out + text;
}

std::string Cell(uint16_t row, uint16_t col) {
  std::string out(6, '\0');
  PutU16(out, 0, row);
  PutU16(out, 2, col);
  return out;
}

std::string MakeXls() {
  auto bof = [](uint16_t kind) {
    std::string data(16, '\0');
    PutU16(data, 0, 0x0600);
    PutU16(data, 2, kind);
    return Record(0x0809, data);
  };
  // Shared strings: the second runs on into a CONTINUE record as UTF-16.
  const std::string longText = "shared.second@example.org";
  std::string sst(8, '\0');
  PutU32(sst, 0, 2);
  PutU32(sst, 4, 2);
  sst += XlString("shared.first@example.com");
  std::string second(3, '\0');
  PutU16(second, 0, static_cast<uint16_t>(longText.size()));
  sst += second + longText.substr(0, 10);
  const std::string cont = "\x01" + Utf16(longText.substr(10));

  std::string sheet1 = bof(0x0010);
  std::string lsst0 = Cell(0, 0);
  lsst0 += std::string(4, '\0');
  sheet1 += Record(0x00FD, lsst0) + Record(0x000A, "");

  std::string sheet2 = bof(0x0010);
  std::string lsst1 = Cell(0, 0);
  lsst1 += "\x01\x00\x00\x00"s;
  sheet2 += Record(0x00FD, lsst1);
  sheet2 += Record(0x0204, Cell(1, 0) + XlString("label@example.net"));
  sheet2 += Record(0x0006, std::string(20, '\0'));  // FORMULA, its string result next
  sheet2 += Record(0x0207, XlString("formula@example.com"));
  sheet2 += Record(0x01B6, std::string(18, '\0')) + Record(0x003C,
                                                           "\x00"
                                                           "comment@example.com"s);
  sheet2 += Record(0x01B8, std::string(32, '\x01') + Utf16("mailto:link@example.com") + "\0\0"s);
  sheet2 += Record(0x000A, "");

  auto boundSheet = [](uint32_t offset, const std::string& name) {
    std::string data(6, '\0');
    PutU32(data, 0, offset);
    data += static_cast<char>(name.size());
    data += '\0';
    return Record(0x0085, data + name);
  };
  // The globals come first; the sheets' offsets depend on their length only.
  std::string globals = bof(0x0005) + boundSheet(0, "Prices") + boundSheet(0, "Sheet2") +
                        Record(0x00FC, sst) + Record(0x003C, cont) + Record(0x000A, "");
  const uint32_t first = static_cast<uint32_t>(globals.size());
  const uint32_t next = first + static_cast<uint32_t>(sheet1.size());
  globals = bof(0x0005) + boundSheet(first, "Prices") + boundSheet(next, "Sheet2") +
            Record(0x00FC, sst) + Record(0x003C, cont) + Record(0x000A, "");
  return MakeCompoundFile({{"Workbook", globals + sheet1 + sheet2}});
}

std::string PptRecord(uint16_t version, uint16_t type, const std::string& data) {
  std::string out(8, '\0');
  PutU16(out, 0, version);
  PutU16(out, 2, type);
  PutU32(out, 4, static_cast<uint32_t>(data.size()));
  return out + data;
}

std::string MakePpt() {
  const std::string slide = PptRecord(0, 0x0FA0, Utf16("Slide title\rwrite to slide@example.com"));
  const std::string notes = PptRecord(0, 0x0FA8, "notes \xE9 notes@example.org");
  const std::string link =
      PptRecord(0x0F, 0x0FD7, PptRecord(0, 0x0FBA, Utf16("mailto:link@example.net")));
  const std::string document = PptRecord(0x0F, 0x03E8, slide + notes + link);
  return MakeCompoundFile({{"PowerPoint Document", document}, {"Current User", "x"}});
}

class Office97Reader : public ReadTest {};

TEST_F(Office97Reader, WordStoriesThroughThePieceTable) {
  const std::string doc = MakeDoc(
      "Dear Ann,\rwrite to ann@example.com\r\x13 HYPERLINK \"mailto:field@example.com\" "
      "\x14link\x15\r",
      "note@example.org\r", "head@example.net\r");
  testing::WriteSeed("compound", "word", doc);
  EXPECT_EQ(KindName(RecognizeDocument("old.doc", doc)), "compound");
  const auto result = Read("old.doc", doc);
  EXPECT_EQ(result.found, (Lines{"ann@example.com", "field@example.com", "note@example.org",
                                 "head@example.net"}));
  EXPECT_EQ(result.SourcesOf("ann@example.com"), (Lines{"old.doc"}));
  EXPECT_EQ(result.SourcesOf("note@example.org"), (Lines{"old.doc!footnotes"}));
  EXPECT_EQ(result.SourcesOf("head@example.net"), (Lines{"old.doc!header"}));
}

TEST_F(Office97Reader, ExcelSheetBySheet) {
  const std::string xls = MakeXls();
  testing::WriteSeed("compound", "excel", xls);
  const auto result = Read("prices.xls", xls);
  EXPECT_EQ(result.found,
            (Lines{"shared.first@example.com", "shared.second@example.org", "label@example.net",
                   "formula@example.com", "comment@example.com", "link@example.com"}));
  EXPECT_EQ(result.SourcesOf("shared.first@example.com"), (Lines{"prices.xls!Prices"}));
  EXPECT_EQ(result.SourcesOf("formula@example.com"), (Lines{"prices.xls!Sheet2"}));
}

TEST_F(Office97Reader, PowerPointTextAtomsAndLinks) {
  const std::string ppt = MakePpt();
  testing::WriteSeed("compound", "powerpoint", ppt);
  const auto result = Read("talk.ppt", ppt);
  EXPECT_EQ(result.found, (Lines{"slide@example.com", "notes@example.org", "link@example.net"}));
}

TEST_F(Office97Reader, EmbeddedObjectsAreNested) {
  // An embedded file with its header, and an embedded workbook in a storage of its own.
  std::string native(4, '\0');
  native += "\x02\x00"s + "card.txt\0"s + "C:\\card.txt\0"s + "\x00\x00\x03\x00"s;
  std::string temp(4, '\0');
  PutU32(temp, 0, 4);
  native += temp + "tmp\0"s;
  const std::string data = "embedded@example.com";
  std::string size(4, '\0');
  PutU32(size, 0, static_cast<uint32_t>(data.size()));
  native += size + data;
  const std::string zip =
      testing::MakeArchive(testing::Container::Zip, {{"a.txt", "zip@example.org"}});
  const std::string doc =
      MakeDoc("main@example.com\r", "", "", 0x0200,
              {{"ObjectPool/_100/\x01Ole10Native", native}, {"ObjectPool/_200/Package", zip}});
  const auto result = Read("old.doc", doc);
  EXPECT_EQ(result.found, (Lines{"main@example.com", "embedded@example.com", "zip@example.org"}));
  EXPECT_EQ(result.SourcesOf("zip@example.org"), (Lines{"old.doc!ObjectPool/_200/Package!a.txt"}));
}

TEST_F(Office97Reader, EncryptedDamagedAndUnknownCompoundFiles) {
  // Encrypted: nothing, not even what the bytes seem to say.
  EXPECT_EQ(Read("locked.doc", MakeDoc("secret@example.com\r", "", "", 0x0300)).found, Lines{});
  // Another compound file: its printable runs, as any binary.
  const std::string other = MakeCompoundFile({{"Thumbs", "\x01\x02 thumb@example.com\x03"s}});
  EXPECT_EQ(Read("Thumbs.db", other).found, Lines{"thumb@example.com"});
  // Cut and overwritten files of each kind give no crash and what can be read.
  for (const std::string& bytes :
       {MakeDoc("a@example.com\r", "b@example.org\r", ""), MakeXls(), MakePpt()}) {
    for (size_t keep : {size_t(600), bytes.size() / 2, bytes.size() - 100}) {
      Read("cut", bytes.substr(0, keep));
    }
    std::string damaged = bytes;
    for (size_t i = 512; i < damaged.size(); i += 97) damaged[i] = '\xFF';
    Read("damaged", damaged);
  }
}

}  // namespace
}  // namespace tessarine
