// Mail read as mail: transfer encodings and charsets undone, RFC 2047 headers decoded, HTML
// parts read as HTML, attachments read as the files they are, mbox files message by message.
// The raw encoded form gives nothing of its own (that is what gave fragments).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "read/MailReader.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/MailFixtures.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::Base64;
using testing::Container;
using testing::Lines;
using testing::MakeArchive;
using testing::ReadTest;

bool Has(const Lines& found, std::string_view address) {
  return std::find(found.begin(), found.end(), address) != found.end();
}

const std::string kHtml =
    "<html><body><p>Mail html&#46;ent&#x40;example.com or "
    "<a href=\"mailto:%68tml.pct@example.org\">us</a></p></body></html>";

// A letter with every kind of part: RFC 2047 headers, quoted-printable text with "=3D" and a
// soft line break inside an address, a base64 HTML alternative, and a CSV attachment.
std::string Letter() {
  return "From: =?UTF-8?B?SsO2cmcgU2VuZGVy?= <sender@example.com>\r\n"
         "To: =?utf-8?q?rfc2047=2Euser=40example=2Ecom?= <to@example.com>\r\n"
         "Subject: =?iso-8859-1?q?Gr=FC=DFe_an_subject=2Eperson=40example=2Ecom?=\r\n"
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
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         Base64(kHtml) +
         "--alt--\r\n"
         "--outer\r\n"
         "Content-Type: text/csv; name=\"people.csv\"\r\n"
         "Content-Disposition: attachment; filename=\"people.csv\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         Base64("name,mail\nCsv Person,csv.person@example.com\n") + "--outer--\r\n";
}

class MailReader : public ReadTest {};

TEST_F(MailReader, EveryPartDecodedAndNoFragments) {
  const auto result = Read("letter.eml", Letter());
  const Lines expected = {
      "sender@example.com",         "rfc2047.user@example.com", "to@example.com",
      "subject.person@example.com", "qp.user@example.com",      "long.address.split@example.org",
      "html.ent@example.com",       "html.pct@example.org",     "csv.person@example.com"};
  EXPECT_EQ(result.found, expected);
  EXPECT_NE(result.AllText().find("J\xC3\xB6rg Sender"), std::string::npos);
  EXPECT_NE(result.AllText().find("Gr\xC3\xBC\xC3\x9F"
                                  "e"),
            std::string::npos);
  EXPECT_EQ(result.SourcesOf("csv.person@example.com"), (Lines{"letter.eml!people.csv"}));
  EXPECT_EQ(result.SourcesOf("qp.user@example.com"), (Lines{"letter.eml"}));
}

TEST_F(MailReader, Base64BodyAndCharset) {
  const std::string mail =
      "From: a@example.com\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      Base64(
          "Gr\xFC\xDF"
          "e, hidden.b64@example.com\n");
  const auto result = Read("b64.eml", mail);
  EXPECT_EQ(result.found, (Lines{"a@example.com", "hidden.b64@example.com"}));
  EXPECT_NE(result.AllText().find("Gr\xC3\xBC\xC3\x9F"
                                  "e, hidden"),
            std::string::npos);
}

TEST_F(MailReader, AttachedArchiveAndForwardedMessage) {
  const std::string zip = MakeArchive(Container::Zip, {{"dir/note.txt", "zipped@example.com"}});
  const std::string mail =
      "From: a@example.com\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: message/rfc822\r\n\r\n"
      "From: fwd@example.com\r\nSubject: inner\r\n"
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "inner.qp=\r\n@example.net\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=files.zip\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      Base64(zip) + "--b--\r\n";
  const auto result = Read("m.eml", mail);
  EXPECT_EQ(result.found, (Lines{"a@example.com", "fwd@example.com", "inner.qp@example.net",
                                 "zipped@example.com"}));
  EXPECT_EQ(result.SourcesOf("zipped@example.com"), (Lines{"m.eml!files.zip!dir/note.txt"}));
}

TEST_F(MailReader, MboxMessageByMessage) {
  const std::string mbox =
      "From envelope@example.com Mon Jan  1 00:00:00 2024\n"
      "From: first@example.com\nSubject: one\n\nplain body one@example.com\n\n"
      "From other@example.com Tue Jan  2 00:00:00 2024\n"
      "From: second@example.com\nSubject: two\nContent-Transfer-Encoding: quoted-printable\n\n"
      "two=3Dsplit.add=\nress@example.org\n";
  const auto result = Read("inbox.mbox", mbox);
  EXPECT_EQ(result.found,
            (Lines{"envelope@example.com", "first@example.com", "one@example.com",
                   "other@example.com", "second@example.com", "split.address@example.org"}));
}

TEST_F(MailReader, TruncatedAndDamagedMailGiveWhatCanBeRead) {
  const std::string letter = Letter();
  // Cut inside the HTML part's base64: the headers and the first part are whole.
  const size_t cut = letter.find("Content-Transfer-Encoding: base64") + 60;
  const auto truncated = Read("cut.eml", letter.substr(0, cut));
  EXPECT_TRUE(Has(truncated.found, "qp.user@example.com"));
  EXPECT_TRUE(Has(truncated.found, "long.address.split@example.org"));
  EXPECT_FALSE(Has(truncated.found, "csv.person@example.com"));

  // A boundary that never closes, a broken encoded word and invalid base64.
  const std::string damaged =
      "From: =?utf-8?q?broken <x@example.com>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=zz\r\n\r\n--zz\r\n"
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "!!!*** not base64 ***\r\n--zz\r\nContent-Type: text/plain\r\n\r\nlast@example.com\r\n";
  const auto result = Read("damaged.eml", damaged);
  EXPECT_TRUE(Has(result.found, "x@example.com"));
  EXPECT_TRUE(Has(result.found, "last@example.com"));
}

// A part of megabytes is decoded a piece at a time, with a stop question between pieces (on the
// UI thread they run the window's events): a stop in the middle of it hands nothing of it over.
TEST(MailReaderPieces, ALargePartAsksToStopBetweenPieces) {
  std::string body;
  for (int line = 0; body.size() < (size_t(6) << 20); ++line) {
    body += "line " + std::to_string(line) + " of a long report\n";
  }
  body += "last.line@example.com\n";
  const std::string letter =
      "From: sender@example.com\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      Base64(body);
  testing::RecordingOutput whole;
  MakeMailReader()->Read(letter, whole);
  ASSERT_NE(whole.All().find("last.line@example.com"), std::string::npos);
  EXPECT_GE(whole.stopQuestions, 6);  // one a MiB at least

  testing::RecordingOutput stopped;
  stopped.stopAtQuestion = 3;  // the message's, then two pieces
  MakeMailReader()->Read(letter, stopped);
  EXPECT_NE(stopped.All().find("sender@example.com"), std::string::npos);
  EXPECT_EQ(stopped.All().find("line 0 of"), std::string::npos) << "the part was handed over";
  EXPECT_LE(stopped.stopQuestions, 4);
}

// Apple Mail's .emlx: without its byte-count line skipped the headers would be a body and the
// encoded words and parts would go unread; the property list after the message is no part of it.
TEST_F(MailReader, EmlxReadAsTheMailItHolds) {
  const std::string message = Letter();
  const std::string plist =
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>flags</key>"
      "<integer>8590195713</integer></dict></plist>\n";
  const std::string emlx = std::to_string(message.size()) + "\n" + message + plist;
  testing::WriteSeed("emlx", "12345.emlx", emlx);
  const auto result = Read("12345.emlx", emlx);
  EXPECT_EQ(result.found, Read("letter.eml", message).found);
  EXPECT_EQ(result.SourcesOf("csv.person@example.com"), (Lines{"12345.emlx!people.csv"}));
  EXPECT_EQ(result.AllText().find("plist"), std::string::npos);
  // A count beyond the end (a truncated file) reads what is there.
  const auto truncated = Read("1.emlx", "99999\n" + message.substr(0, message.size() / 2));
  EXPECT_EQ(truncated.found.front(), "sender@example.com");
}

}  // namespace
}  // namespace tessarine
