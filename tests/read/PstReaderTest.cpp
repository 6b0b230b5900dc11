// Outlook data files (.pst) that the tests write byte by byte (tests/read/PstFixtures.h), read
// through libpff: every folder and item with its folder path and number, each kind of item's
// addresses, bodies in every form, attachments nested under their names; damaged and truncated
// files give what can be read, and a stop ends the read between items.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "read/Recognize.h"
#include "tests/read/CfbFixtures.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/OutlookFixtures.h"
#include "tests/read/PstFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::CompressRtfLiterally;
using testing::Lines;
using testing::MakeCompoundFile;
using testing::MakeZip;
using testing::OneOffEntryId;
using testing::PstAttachment;
using testing::PstBinary;
using testing::PstEncoding;
using testing::PstItem;
using testing::PstLong;
using testing::PstMultiBinary;
using testing::PstString;
using testing::PstString8;
using testing::PstWriter;
using testing::ReadTest;
using testing::WriteSeed;

// A zip of two members, with the whole text in a single run of the main part. The text goes into
// the XML unescaped, so it must hold no & or <.
std::string Docx(std::string_view text) {
  return MakeZip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"/>"},
       {"word/document.xml",
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" +
            std::string(text) + "</w:t></w:r></w:p></w:body></w:document>"}});
}

// Makes a compound file of one stream, whose name carries property 0037, the tag the PST items use
// for a subject, and type 001F, UTF-16 text. Each char gets a zero high byte ("Hi" becomes 48 00
// 69 00), which is right for ASCII subjects only.
std::string SavedMessage(std::string_view subject) {
  std::string wide;
  for (const char c : subject) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return MakeCompoundFile({{"__substg1.0_0037001F", wide}});
}

// One row of the fixture: an item, the addresses it holds and the source of the text that
// holds the first of them.
struct ItemCase {
  // Shown in failure traces, and searched by Fixture: the word "larger" marks the case to leave
  // out of the small files, so rewording that label changes what they hold.
  std::string kind;
  PstItem item;
  // Must not be empty, as ExpectEveryItem calls front() on it without a check. The first address
  // is the one whose source is compared; the rest are only looked up among those found.
  Lines addresses;
  std::string source;
};

// The order of the cases is part of what is expected, since an item's number is its place among
// the items of its folder. The first and sixth cases are Inbox/Project X/1 and /2, the fifth and
// seventh Inbox/1 and /2; a case put in between would shift the later numbers of that folder.
std::vector<ItemCase> Cases() {
  // The address starts 5000 bytes into a body of 8022, so a read that kept only the beginning of
  // the value would miss it.
  const std::string largeBody =
      std::string(5000, ' ') + "large.body@example.com" + std::string(3000, ' ');
  // 20128 bytes with the address near the end: the value has to be put together from several
  // blocks before the address can be found.
  const std::string largeAttachment =
      std::string(20000, ' ') + "large.attachment@example.com" + std::string(100, ' ');
  // Some addresses appear only once their form is decoded: %68 in the HTML link is the h of
  // html.body, and the bold group in the RTF splits rtf.body, which has to be joined again. The
  // names beside the addresses (Ann, Team, Zed) are there to show that they are not reported.
  return {
      {"message with recipients and every body",
       {"Inbox/Project X",
        {PstString(0x001A, "IPM.Note"), PstString(0x0037, "Subject subject.person@example.com"),
         PstString(0x0C1A, "Sender Name"), PstString(0x0C1F, "sender@example.com"),
         PstString(0x007D, "Received: x\r\nReply-To: headers.person@example.com\r\n"),
         PstString(0x1000, "Plain body plain.body@example.com"),
         PstBinary(0x1013,
                   "<html><body><a href=\"mailto:%68tml.body@example.com\">x</a>"
                   "</body></html>"),
         PstBinary(0x1009, CompressRtfLiterally("{\\rtf1 rtf.b{\\b od}y@example.com}"))},
        {{PstString(0x3001, "Ann"), PstString(0x39FE, "ann@example.com")},
         {PstString(0x3001, "Bob"), PstString(0x3003, "bob@example.net")}},
        {}},
       {"sender@example.com", "subject.person@example.com", "headers.person@example.com",
        "ann@example.com", "bob@example.net", "plain.body@example.com", "html.body@example.com",
        "rtf.body@example.com"},
       "archive.pst!Inbox/Project X/1"},
      {"contact",
       {"Contacts",
        {PstString(0x001A, "IPM.Contact"), PstString(0x3001, "Carol Contact"),
         PstString(0x8003, "carol@example.org")},
        {},
        {}},
       {"carol@example.org"},
       "archive.pst!Contacts/1"},
      {"distribution list",
       {"Contacts",
        {PstString(0x001A, "IPM.DistList"), PstString(0x3001, "Team"),
         PstMultiBinary(0x8055, {OneOffEntryId("Dan", "dan@example.org"),
                                 OneOffEntryId("Eve", "eve@example.org")})},
        {},
        {}},
       {"dan@example.org", "eve@example.org"},
       "archive.pst!Contacts/2"},
      {"meeting request",
       {"Calendar",
        {PstString(0x001A, "IPM.Schedule.Meeting.Request"), PstString(0x0037, "Planning"),
         PstString(0x0C1A, "Olga Organiser"), PstString(0x0C1F, "organiser@example.com")},
        {{PstString(0x3001, "Attendee"), PstString(0x39FE, "attendee@example.com")}},
        {}},
       {"organiser@example.com", "attendee@example.com"},
       "archive.pst!Calendar/1"},
      {"attachments holding a docx and a saved message",
       {"Inbox",
        {PstString(0x001A, "IPM.Note"), PstString8(0x0037, "with files")},
        {},
        {{"report.docx", Docx("docx.person@example.com")},
         {"forwarded.msg", SavedMessage("inner.subject@example.com")}}},
       {"docx.person@example.com", "inner.subject@example.com"},
       "archive.pst!Inbox/1!report.docx"},
      {"embedded message read in place",
       {"Inbox/Project X",
        {PstString(0x001A, "IPM.Note"), PstString(0x0037, "Fwd")},
        {},
        {{"Forwarded",
          "",
          {{"",
            {PstString(0x001A, "IPM.Note"),
             PstString(0x0037, "inner embedded.subject@example.com")},
            {{PstString(0x3001, "Zed"), PstString(0x39FE, "zed@example.com")}},
            {{"inner.txt", "embedded.file@example.com"}}}}}}},
       {"embedded.subject@example.com", "zed@example.com", "embedded.file@example.com"},
       "archive.pst!Inbox/Project X/2"},
      {"values larger than the heap and than a block",
       {"Inbox",
        {PstString(0x001A, "IPM.Note"), PstString8(0x1000, largeBody)},
        {},
        {{"big.txt", largeAttachment}}},
       {"large.body@example.com", "large.attachment@example.com"},
       "archive.pst!Inbox/2"},
  };
}

// The file of every case, Unicode or ANSI; without the large values, small enough to seed the
// fuzzer.
std::string Fixture(bool large = true, bool ansi = false,
                    PstEncoding encoding = PstEncoding::None) {
  std::vector<PstItem> items;
  for (const ItemCase& c : Cases()) {
    // The large case is the last one, so leaving it out changes no other item's number and the
    // expected sources hold for both sizes.
    if (large || c.kind.find("larger") == std::string::npos) items.push_back(c.item);
  }
  return PstWriter(ansi, encoding)
      .Write({"Inbox", "Inbox/Project X", "Contacts", "Calendar"}, items);
}

class PstReader : public ReadTest {
 protected:
  // Takes the bytes of a finished file, so that one set of expectations serves each layout and
  // encoding: how a file is stored must not change what is read from it.
  void ExpectEveryItem(const std::string& pst);
};

TEST_F(PstReader, EveryKindOfItemWithItsPath) {
  WriteSeed("pst", "items.pst", Fixture(false));
  WriteSeed("pst", "ansi.pst", Fixture(false, true));
  WriteSeed("pst", "permute.pst", Fixture(false, false, PstEncoding::Permute));
  WriteSeed("pst", "cyclic.pst", Fixture(false, false, PstEncoding::Cyclic));
  // Both layouts with each of the three encodings, six files in all. The label goes into the
  // trace, as the checks are the same for each and a failure would not tell them apart.
  const struct {
    const char* label;
    bool ansi;
    PstEncoding encoding;
  } kFormats[] = {
      {"Unicode", false, PstEncoding::None},
      {"ANSI", true, PstEncoding::None},
      {"Unicode, compressible encoding", false, PstEncoding::Permute},
      {"Unicode, high encoding", false, PstEncoding::Cyclic},
      {"ANSI, compressible encoding", true, PstEncoding::Permute},
      {"ANSI, high encoding", true, PstEncoding::Cyclic},
  };
  for (const auto& format : kFormats) {
    SCOPED_TRACE(format.label);
    const std::string pst = Fixture(true, format.ansi, format.encoding);
    // An encoded file holds no address in the clear: what is found was decoded.
    if (format.encoding != PstEncoding::None) {
      // The values stored as 8-bit text, such as the HTML body and big.txt, are what this search
      // would meet if they were left unencoded; wide strings have a zero between their letters and
      // do not match it.
      EXPECT_EQ(pst.find("@example.com"), std::string::npos);
    }
    ExpectEveryItem(pst);
  }
}

void PstReader::ExpectEveryItem(const std::string& pst) {
  // The name has no extension, so the kind can come only from the content.
  EXPECT_EQ(KindName(RecognizeDocument("unnamed", pst)), "pst");
  const auto result = Read("archive.pst", pst);
  Lines expected;
  for (const ItemCase& c : Cases()) {
    SCOPED_TRACE(c.kind);
    for (const std::string& address : c.addresses) {
      EXPECT_NE(std::find(result.found.begin(), result.found.end(), address), result.found.end())
          << address;
      expected.push_back(address);
    }
    // SourcesOf gives one entry for each text that holds the address, so this also fails when the
    // same address turns up in a second text of the item or elsewhere.
    EXPECT_EQ(result.SourcesOf(c.addresses.front()), Lines{c.source});
  }
  // Nothing else: a contact's name, the attachments' names and the folders' are no addresses.
  Lines found = result.found;
  // Sorted copies are compared as wholes, so an extra address fails as well as a missing one. The
  // result itself stays unsorted for the order checks below.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Folders in order, an item's own properties, then its recipients, then its bodies.
  const auto at = [&](std::string_view address) {
    // An address that was not found gets the index one past the last; the lookups above have
    // already reported it by then.
    return std::find(result.found.begin(), result.found.end(), address) - result.found.begin();
  };
  // Inbox/1 comes before Inbox/Project X/1 although its case stands later in the table: a folder's
  // own items are read before those of its subfolders.
  EXPECT_LT(at("docx.person@example.com"), at("sender@example.com"));
  EXPECT_LT(at("sender@example.com"), at("ann@example.com"));
  EXPECT_LT(at("bob@example.net"), at("plain.body@example.com"));
  EXPECT_LT(at("plain.body@example.com"), at("rtf.body@example.com"));
  EXPECT_LT(at("rtf.body@example.com"), at("carol@example.org"));
  EXPECT_EQ(result.SourcesOf("inner.subject@example.com"),
            Lines{"archive.pst!Inbox/1!forwarded.msg"});
  EXPECT_EQ(result.SourcesOf("large.attachment@example.com"), Lines{"archive.pst!Inbox/2!big.txt"});
  // The embedded message adds no level to the path: its file hangs directly on item 2, and the
  // name "Forwarded" does not appear.
  EXPECT_EQ(result.SourcesOf("embedded.file@example.com"),
            Lines{"archive.pst!Inbox/Project X/2!inner.txt"});
}

TEST_F(PstReader, EmbeddedMessagesNestNoDeeperThanFiles) {
  PstItem item{
      "Inbox", {PstString(0x001A, "IPM.Note"), PstString(0x0037, "level0@example.com")}, {}, {}};
  // Each turn wraps the message made so far as the only attachment of a new one, so level0 ends
  // innermost and level29 outermost, 30 messages in all. That number has to stay above
  // kMaxNestingDepth + 1, or the limit would never be reached.
  for (int level = 1; level < 30; ++level) {
    item = {"Inbox",
            {PstString(0x001A, "IPM.Note"),
             PstString(0x0037, "level" + std::to_string(level) + "@example.com")},
            {},
            {{"Forwarded", "", {item}}}};
  }
  const std::string pst = PstWriter().Write({"Inbox"}, {item});
  WriteSeed("pst", "nested.pst", pst);
  const auto result = Read("deep.pst", pst);
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(result.found.empty());
  EXPECT_EQ(result.found.front(), "level29@example.com");
  // The outer message counts as depth zero, so the limit allows it and kMaxNestingDepth messages
  // inside it.
  EXPECT_EQ(result.found.size(), size_t(kMaxNestingDepth) + 1);
}

// The path grows from the outside in: the zip, the member's own path, the folder and number, then
// the attachment, with "!" wherever one file is opened inside another and "/" within a single one.
TEST_F(PstReader, NestedInAnArchive) {
  const std::string zip = MakeZip({{"mail/archive.pst", Fixture()}});
  const auto result = Read("bundle.zip", zip);
  EXPECT_EQ(result.SourcesOf("carol@example.org"), Lines{"bundle.zip!mail/archive.pst!Contacts/1"});
  EXPECT_EQ(result.SourcesOf("docx.person@example.com"),
            Lines{"bundle.zip!mail/archive.pst!Inbox/1!report.docx"});
}

TEST_F(PstReader, DamagedAndTruncatedGiveWhatCanBeRead) {
  const std::string pst = Fixture();
  const Lines whole = Read("archive.pst", pst).found;
  // Starts with an empty file. As 997 is odd, the cuts fall at changing offsets within the file's
  // pages and blocks instead of on their borders.
  for (size_t cut = 0; cut < pst.size(); cut += 997) {
    const auto result = Read("archive.pst", pst.substr(0, cut));
    for (const std::string& address : result.found) {
      // How much a cut file yields is left open; what it does yield must also be in the whole
      // file, so no half-read address may appear.
      EXPECT_NE(std::find(whole.begin(), whole.end(), address), whole.end()) << address;
    }
  }
  // One item's block overwritten: the others are still read.
  std::string damaged = pst;
  // "Carol C" as UTF-16, 7 characters in 14 bytes. The length is given because the literal would
  // otherwise end at its first zero.
  const size_t contact = damaged.find(std::string("C\0a\0r\0o\0l\0 \0C\0", 14));
  ASSERT_NE(contact, std::string::npos);
  // Overwrites 128 bytes around the name. The subtraction cannot wrap, since the file's header
  // alone is longer than 64 bytes.
  for (size_t i = contact - 64; i < contact + 64; ++i) damaged[i] = '\xA5';
  const auto result = Read("archive.pst", damaged);
  // Carol's own address is not asked for. Eve's is the closest test, being the next item in the
  // same folder; the others come from other folders.
  for (const std::string address : {"sender@example.com", "eve@example.org", "attendee@example.com",
                                    "docx.person@example.com"}) {
    EXPECT_NE(std::find(result.found.begin(), result.found.end(), address), result.found.end())
        << address;
  }
  // Not a data file at all, though it opens like one: nothing, and no text of the library's.
  std::string header = pst.substr(0, 512);
  header.resize(40000, '\0');
  // Counts texts and not addresses, so that even a message without an address would fail.
  EXPECT_EQ(Read("archive.pst", header).texts.size(), 0u);
}

TEST_F(PstReader, StopEndsTheReadBetweenItems) {
  std::atomic<bool> stop{false};
  struct StopAtFirst : DocumentTexts {
    std::atomic<bool>& stop;
    int texts = 0;
    explicit StopAtFirst(std::atomic<bool>& s) : stop(s) {}
    bool Text(std::string_view, std::string_view) override {
      ++texts;
      // Returns true like the collectors that read to the end, so it is the flag alone that ends
      // the read.
      stop = true;
      return true;
    }
  } out(stop);
  DocumentOptions options;
  options.stop = StopToken(&stop);
  ReadDocument("archive.pst", Fixture(), options, out);
  // Exactly one text, although the first item read has two attachments still to come.
  EXPECT_EQ(out.texts, 1);
}

// A file of more than a MiB is opened on a thread of its own while the reading one waits, asks
// for a stop and runs the window's events; a stop then ends the read before any item.
TEST_F(PstReader, LargeFilesOpenedAsideStopWhileOpening) {
  std::vector<PstItem> items;
  // Each attachment has over 4000 bytes, so 300 of them pass 1.2 million, beyond the 1048576 of a
  // MiB.
  for (int i = 0; i < 300; ++i) {
    const std::string address = "big." + std::to_string(i) + "@example.com";
    items.push_back({"Inbox",
                     {PstString(0x001A, "IPM.Note")},
                     {},
                     {{"notes.txt", std::string(2000, ' ') + address + std::string(2000, ' ')}}});
  }
  const std::string pst = PstWriter().Write({"Inbox"}, items);
  // Fatal, as a smaller file would not take the route this test is about and the checks below
  // would say nothing of it.
  ASSERT_GT(pst.size(), size_t(1) << 20);
  // A read without a stop finds every address, which shows that the zero texts further down come
  // from the stop and not from an unreadable file.
  EXPECT_EQ(Read("big.pst", pst).found.size(), items.size());

  std::atomic<bool> stop{false};
  int pumped = 0;
  DocumentOptions options;
  options.stop = StopToken(&stop);
  options.pump = EventPump::ForThisThread([&] {
    // The stop comes on the second call and not the first, so the wait has to go round at least
    // once more after running the events.
    if (++pumped == 2) stop = true;
  });
  struct Count : DocumentTexts {
    int texts = 0;
    bool Text(std::string_view, std::string_view) override {
      ++texts;
      return true;
    }
  } out;
  ReadDocument("big.pst", pst, options, out);
  EXPECT_EQ(out.texts, 0);
  // Shows that the stop was really asked for from within the wait.
  EXPECT_GE(pumped, 2);
}

}  // namespace
}  // namespace tessarine
