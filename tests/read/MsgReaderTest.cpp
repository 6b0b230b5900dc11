// Saved Outlook items (.msg) on compound files that libgsf writes: every string property in
// the item's code page or UTF-16, recipients, bodies in every form, attachments nested under
// their names (a winmail.dat in it too), embedded messages read in place; damaged, truncated
// and hostile files give what can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "read/Recognize.h"
#include "tests/read/CfbFixtures.h"
#include "tests/read/OutlookFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::CfbStream;
using testing::CompressRtfLiterally;
using testing::Lines;
using testing::MakeCompoundFile;
using testing::PropertyList;
using testing::ReadTest;
using testing::TnefWriter;
using testing::WriteSeed;

// UTF-16 LE of ASCII text, as .msg streams hold strings.
std::string Wide(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The fixed properties of an item: a header, then the code page of its 8-bit strings.
std::string FixedProperties(size_t headerSize, uint32_t codePage) {
  std::string bytes(headerSize, '\0');
  testing::PutLe(bytes, 0x3FFD0003, 4);
  testing::PutLe(bytes, 0x6, 4);
  testing::PutLe(bytes, codePage, 8);
  return bytes;
}

std::vector<CfbStream> Item() {
  const std::string attach0 = "__attach_version1.0_#00000000/";
  const std::string attach1 = "__attach_version1.0_#00000001/";
  const std::string attach2 = "__attach_version1.0_#00000002/";
  const std::string embedded = attach1 + "__substg1.0_3701000D/";
  const std::string winmail = TnefWriter()
                                  .Subject("tnef.subject@example.com")
                                  .StartAttachment()
                                  .AttachData("Tnef Csv,tnef.csv@example.com\n")
                                  .AttachProperties(PropertyList().Unicode(0x3707, "budget.xlsx"))
                                  .Bytes();
  return {
      {"__properties_version1.0", FixedProperties(32, 1251)},
      {"__substg1.0_0C1F001F", Wide("sender@example.com")},
      {"__substg1.0_0037001E", "\xCF\xF0\xE8\xE2\xE5\xF2 subject.person@example.com"},
      {"__substg1.0_007D001F", Wide("Received: x\r\nReply-To: headers.person@example.com\r\n")},
      {"__substg1.0_1000001F", Wide("Plain body plain.body@example.com")},
      {"__substg1.0_10130102",
       "<html><body><a href=\"mailto:%68tml.body@example.com\">x</a></body></html>"},
      {"__substg1.0_10090102", CompressRtfLiterally("{\\rtf1 rtf.b{\\b od}y@example.com}")},
      {"__substg1.0_8005101F-00000000", Wide("multi.one@example.com")},
      {"__substg1.0_8005101F-00000001", Wide("multi.two@example.com")},
      {"__substg1.0_00020102", "binary.ignored@example.com"},
      {"__recip_version1.0_#00000000/__substg1.0_3001001F", Wide("Ann")},
      {"__recip_version1.0_#00000000/__substg1.0_39FE001F", Wide("ann@example.com")},
      {"__recip_version1.0_#00000001/__substg1.0_3003001E", "bob@example.net"},
      {attach0 + "__substg1.0_3707001F", Wide("budget 2024.csv")},
      {attach0 + "__substg1.0_37010102", "name,mail\nCsv Person,csv.person@example.com\n"},
      {attach1 + "__substg1.0_3001001F", Wide("Forwarded")},
      {embedded + "__properties_version1.0", FixedProperties(24, 1252)},
      {embedded + "__substg1.0_0037001E", "Fwd from inner.sender@example.org"},
      {embedded + "__substg1.0_1000001F", Wide("inner body inner.body@example.org")},
      {attach2 + "__substg1.0_3707001F", Wide("winmail.dat")},
      {attach2 + "__substg1.0_37010102", winmail},
  };
}

class MsgReader : public ReadTest {};

TEST_F(MsgReader, EveryPropertyRecipientBodyAndAttachment) {
  const std::string msg = MakeCompoundFile(Item());
  WriteSeed("msg", "note.msg", msg);
  EXPECT_EQ(KindName(RecognizeDocument("unnamed", msg)), "msg");
  const auto result = Read("note.msg", msg);
  Lines found = result.found;
  std::sort(found.begin(), found.end());
  Lines expected = {
      "sender@example.com",     "subject.person@example.com", "headers.person@example.com",
      "plain.body@example.com", "html.body@example.com",      "rtf.body@example.com",
      "multi.one@example.com",  "multi.two@example.com",      "ann@example.com",
      "bob@example.net",        "csv.person@example.com",     "inner.sender@example.org",
      "inner.body@example.org", "tnef.subject@example.com",   "tnef.csv@example.com"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // The subject in the item's code page, 1251.
  EXPECT_NE(result.AllText().find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),
            std::string::npos);
  EXPECT_EQ(result.SourcesOf("csv.person@example.com"), (Lines{"note.msg!budget 2024.csv"}));
  EXPECT_EQ(result.SourcesOf("inner.body@example.org"), (Lines{"note.msg"}));
  EXPECT_EQ(result.SourcesOf("tnef.csv@example.com"), (Lines{"note.msg!winmail.dat!budget.xlsx"}));
  // Recipients after the item's own properties, attachments last.
  const auto at = [&](std::string_view address) {
    return std::find(result.found.begin(), result.found.end(), address) - result.found.begin();
  };
  EXPECT_LT(at("sender@example.com"), at("ann@example.com"));
  EXPECT_LT(at("ann@example.com"), at("plain.body@example.com"));
  EXPECT_LT(at("rtf.body@example.com"), at("csv.person@example.com"));
}

TEST_F(MsgReader, DamagedTruncatedAndHostile) {
  const std::string msg = MakeCompoundFile(Item());
  const Lines whole = Read("note.msg", msg).found;
  // A cut that leaves no directory to read is any other compound file: it gives its printable
  // runs, which the whole file's bytes hold too.
  std::string unsigned_msg = msg;
  unsigned_msg[0] = 'X';
  const Lines runs = Read("note.bin", unsigned_msg).found;
  for (size_t cut = 0; cut < msg.size(); cut += 509) {
    const auto result = Read("note.msg", msg.substr(0, cut));
    for (const std::string& address : result.found) {
      EXPECT_TRUE(std::find(whole.begin(), whole.end(), address) != whole.end() ||
                  std::find(runs.begin(), runs.end(), address) != runs.end())
          << address << " at " << cut;
    }
  }
  // Embedded messages nested far deeper than files may nest: read down to the bound only.
  std::vector<CfbStream> deep;
  std::string path;
  for (int level = 0; level < 30; ++level) {
    deep.push_back(
        {path + "__substg1.0_0037001E", "level" + std::to_string(level) + "@example.com"});
    path += "__attach_version1.0_#00000000/__substg1.0_3701000D/";
  }
  const std::string nested = MakeCompoundFile(deep);
  WriteSeed("msg", "nested", nested);
  const auto result = Read("deep.msg", nested);
  ASSERT_FALSE(result.found.empty());
  EXPECT_EQ(result.found.front(), "level0@example.com");
  EXPECT_LE(result.found.size(), size_t(kMaxNestingDepth) + 1);
  // A compound file of no Outlook item is no item, whatever its name.
  EXPECT_NE(KindName(RecognizeDocument("x.msg", MakeCompoundFile({{"WordDocument", "x"}}))), "msg");
}

TEST_F(MsgReader, StopEndsTheReadBetweenParts) {
  std::atomic<bool> stop{false};
  struct StopAtFirst : DocumentTexts {
    std::atomic<bool>& stop;
    int texts = 0;
    explicit StopAtFirst(std::atomic<bool>& s) : stop(s) {}
    bool Text(std::string_view, std::string_view) override {
      ++texts;
      stop = true;
      return true;
    }
  } out(stop);
  DocumentOptions options;
  options.stop = StopToken(&stop);
  ReadDocument("note.msg", MakeCompoundFile(Item()), options, out);
  EXPECT_EQ(out.texts, 1);
}

}  // namespace
}  // namespace tessarine
