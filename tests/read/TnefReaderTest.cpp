// TNEF (winmail.dat): the message's attributes and MAPI properties read in order, bodies in
// every form, attachments and embedded messages nested under their names, inside mail too; a
// damaged or truncated stream gives what stands before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "tests/read/MailFixtures.h"
#include "tests/read/OutlookFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::Base64;
using testing::CompressRtfLiterally;
using testing::Lines;
using testing::MessageIid;
using testing::PropertyList;
using testing::ReadTest;
using testing::TnefWriter;
using testing::WriteSeed;

// An embedded message: a TNEF stream of its own.
std::string Forwarded() {
  // Its two addresses use example.org, which nothing else in the outer stream does, so a hit there
  // must have come from the nested message.
  return TnefWriter()
      .Subject("Fwd from inner.sender@example.org")
      .MessageProperties(PropertyList().Unicode(0x1000, "inner body inner.body@example.org"))
      .Bytes();
}

// The addresses are all different and stand in the order in which the test expects them. Adding,
// moving or removing one here means changing the expected list too.
std::string Winmail() {
  TnefWriter tnef;
  // The subject is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" is one. Two addresses appear only once decoded: %68 is "h", giving html.body, and the
  // RTF group {\b od} has to lose its control word for "b", "od" and "y" to join as rtf.body.
  tnef.CodePage(1252)
      .From("Sender Name", "SMTP:from.triple@example.com")
      .Subject(
          "Gr\xFC\xDF"
          "e subject.person@example.com")
      .MessageProperties(
          PropertyList()
              .Unicode(0x0C1F, "sender.prop@example.com")
              .String8(0x007D, "Received: from relay\r\nReply-To: headers.person@example.com\r\n")
              .Unicode(0x1000, "Plain body plain.body@example.com")
              .Binary(0x1013,
                      "<html><body><a href=\"mailto:%68tml.body@example.com\">x</a>"
                      "</body></html>")
              .Binary(0x1009, CompressRtfLiterally("{\\rtf1\\ansi rtf.b{\\b od}y@example.com}"))
              .NamedUnicode(0x8083, "contact.field@example.com"))
      .Recipients({PropertyList().Unicode(0x3001, "Ann").Unicode(0x39FE, "ann@example.com"),
                   PropertyList().String8(0x3003, "bob@example.net")});
  // This attachment has two names, the short title and the longer one in property 0x3707, so the
  // source path shows which of them was taken.
  tnef.StartAttachment()
      .AttachTitle("BUDGET~1.CSV")
      .AttachData("name,mail\nCsv Person,csv.person@example.com\n")
      .AttachProperties(PropertyList().Unicode(0x3707, "budget 2024.csv").Long(0x3705, 1));
  // This attachment gets no title and no data: its name is in 0x3001 and its content is the
  // object. In TNEF such a value starts with the object's interface id, hence MessageIid() before
  // the nested stream.
  tnef.StartAttachment().AttachProperties(PropertyList()
                                              .Unicode(0x3001, "Forwarded")
                                              .Long(0x3705, 5)
                                              .Object(0x3701, MessageIid() + Forwarded()));
  return tnef.Bytes();
}

class TnefReader : public ReadTest {};

TEST_F(TnefReader, EveryPropertyBodyAndAttachmentInOrder) {
  const std::string winmail = Winmail();
  WriteSeed("tnef", "winmail.dat", winmail);
  const auto result = Read("winmail.dat", winmail);
  // The whole list is compared, so a part read twice or out of turn fails as surely as a missing
  // one.
  const Lines expected = {"from.triple@example.com", "subject.person@example.com",
                          "sender.prop@example.com", "headers.person@example.com",
                          "plain.body@example.com",  "html.body@example.com",
                          "rtf.body@example.com",    "contact.field@example.com",
                          "ann@example.com",         "bob@example.net",
                          "csv.person@example.com",  "inner.sender@example.org",
                          "inner.body@example.org"};
  EXPECT_EQ(result.found, expected);
  // The code page 1252 bytes FC DF must come out as UTF-8, C3 BC C3 9F.
  EXPECT_NE(result.AllText().find("Gr\xC3\xBC\xC3\x9F"
                                  "e"),
            std::string::npos);
  EXPECT_EQ(result.SourcesOf("csv.person@example.com"), (Lines{"winmail.dat!budget 2024.csv"}));
  // The nested message adds one level, its attachment's name, and its body adds none.
  EXPECT_EQ(result.SourcesOf("inner.body@example.org"), (Lines{"winmail.dat!Forwarded"}));
}

TEST_F(TnefReader, InsideMail) {
  const std::string mail =
      "From: a@example.com\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
      "Content-Type: text/plain\r\n\r\nsee attached\r\n--b\r\n"
      "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      Base64(Winmail()) + "--b--\r\n";
  const auto result = Read("note.eml", mail);
  // One level for each container: the mail, the TNEF part, then the file in it. The plain body
  // below belongs to the TNEF message itself, so its path ends at winmail.dat.
  EXPECT_EQ(result.SourcesOf("csv.person@example.com"),
            (Lines{"note.eml!winmail.dat!budget 2024.csv"}));
  EXPECT_EQ(result.SourcesOf("plain.body@example.com"), (Lines{"note.eml!winmail.dat"}));
}

TEST_F(TnefReader, DamagedAndTruncatedGiveWhatStandsBefore) {
  const std::string winmail = Winmail();
  // Cut anywhere: never a crash, never an address that is not in the stream, and the subject
  // once its attribute is whole.
  const Lines whole = Read("winmail.dat", winmail).found;
  // The address is 26 characters long, so 40 from its start leaves 14 bytes for what closes the
  // attribute.
  const size_t subjectEnd = winmail.find("subject.person@example.com") + 40;
  // The first cut is 0, an empty stream; the step of 7 keeps the number of reads down while still
  // landing at varied places within the attributes.
  for (size_t cut = 0; cut < winmail.size(); cut += 7) {
    const auto result = Read("winmail.dat", winmail.substr(0, cut));
    // A value cut short could still look like an address, such as one ending in "example.co". It
    // is not in the uncut result, so it fails here.
    for (const std::string& address : result.found) {
      EXPECT_NE(std::find(whole.begin(), whole.end(), address), whole.end()) << address;
    }
    if (cut > subjectEnd) {
      EXPECT_EQ(result.SourcesOf("subject.person@example.com"), (Lines{"winmail.dat"})) << cut;
    }
  }
  // Counts and lengths far beyond the stream.
  const std::string hostile[] = {
      TnefWriter().Subject("s1@example.com").Attribute(1, 0x00069004, "\xFF\xFF\xFF\xFF").Bytes(),
      TnefWriter()
          .Subject("s1@example.com")
          .Attribute(1, 0x00069003, "\xFF\xFF\xFF\x7F\x1F\x00\x00\x10\xFF\xFF\xFF\xFF")
          .Bytes(),
      TnefWriter().Subject("s1@example.com").Bytes() + "\x01\x04\x80\x01\x00\xFF\xFF\xFF\x7F",
  };
  // The subject comes before the damage in these streams, so its address must survive and nothing
  // may be added.
  for (const std::string& bytes : hostile) {
    // The pointer difference is the index, giving hostile0 to hostile2. It needs the loop variable
    // to be a reference into the array; a copy would have an unrelated address.
    WriteSeed("tnef", "hostile" + std::to_string(&bytes - hostile), bytes);
    EXPECT_EQ(Read("winmail.dat", bytes).found, (Lines{"s1@example.com"}));
  }
}

// Each reader of this family asks to stop between its parts: cards, paragraphs, attributes.
TEST_F(TnefReader, StopEndsEveryOutlookFamilyReaderBetweenParts) {
  std::string cards, rtf = "{\\rtf1 ";
  TnefWriter tnef;
  tnef.Subject("first@example.com");
  // Five parts per document leave more to read after the first text, so that a stop makes a
  // difference.
  for (int i = 0; i < 5; ++i) {
    cards += "BEGIN:VCARD\nEMAIL:c" + std::to_string(i) + "@example.com\nEND:VCARD\n";
    rtf += std::string(70000, 'x') + " p" + std::to_string(i) + "@example.com\\par ";
    tnef.StartAttachment().AttachTitle(std::to_string(i) + ".txt").AttachData("a@example.com");
  }
  const std::pair<const char*, std::string> documents[] = {
      {"cards.vcf", cards}, {"long.rtf", rtf + "}"}, {"winmail.dat", tnef.Bytes()}};
  for (const auto& [name, bytes] : documents) {
    // A new flag for each document: one left set by the document before would stop the next before
    // its first text.
    std::atomic<bool> stop{false};
    struct StopAtFirst : DocumentTexts {
      std::atomic<bool>& stop;
      int texts = 0;
      explicit StopAtFirst(std::atomic<bool>& s) : stop(s) {}
      bool Text(std::string_view, std::string_view) override {
        ++texts;
        stop = true;
        // The answer is the same on every call, so what ends the read is the flag and not the
        // return value.
        return true;
      }
    } out(stop);
    DocumentOptions options;
    // The token gets the flag's address because the flag is set later, from inside Text, while the
    // read is under way.
    options.stop = StopToken(&stop);
    ReadDocument(name, bytes, options, out);
    // Zero would mean that the read never began, two or more that it went on past the stop.
    EXPECT_EQ(out.texts, 1) << name;
  }
}

}  // namespace
}  // namespace tessarine
