// The scan sources with "Look inside documents, mail and archives" on: files and folders read
// as what they are, each address told with the nested path of its text, and everything that has
// no reader of its own scanned exactly as with the option off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "scan/DocumentScan.h"
#include "scan/FolderWalk.h"
#include "scan/ScanFile.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/PstFixtures.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::Container;
using testing::EngineTest;
using testing::Lines;
using testing::MakeArchive;
using testing::TempDir;

const std::string kMail =
    "Subject: hi\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "x=3Dqp.user@example.com long.address.sp=\r\nlit@example.org\r\n";

class DocumentScan : public EngineTest {
 protected:
  Lines ScanDocument(const std::string& path, uint64_t limit = 0,
                     std::vector<std::string>* sources = nullptr) {
    AddressList sink;
    ScanDocumentForEmails(path, sink, Context(), limit, [&](std::string_view source) {
      if (sources) sources->emplace_back(source);
    });
    return sink.lines();
  }
  Lines ScanFile(const std::string& path) {
    AddressList sink;
    ScanFileForEmails(path, sink, Context());
    return sink.lines();
  }
  TempDir dir;
};

// Whatever has no reader of its own gives exactly what it gives with the option off.
TEST_F(DocumentScan, TextFilesAsBefore) {
  const std::string longRun(size_t(9) << 20, 'a');
  for (const std::string& bytes :
       {"plain a@example.com\r\nb@example.org"s,
        "\xEF\xBB\xBF"
        "signed s@example.com \xFF"s,
        "\xFF\xFE"
        "u\0@\0x\0.\0d\0e\0"s,
        "bad \xFF\xFE bytes c@example.net"s, longRun + "@example.com long@example.com"s}) {
    const std::string path = dir.Write("file.txt", bytes);
    EXPECT_EQ(ScanDocument(path), ScanFile(path));
  }
  EXPECT_EQ(ScanDocument(dir / "missing.txt"), Lines{});
}

// A binary file gives its runs of printable text, streamed from disk: what the text scan finds up
// to the first NUL and what stands after it, in UTF-16 too.
TEST_F(DocumentScan, BinaryFilesGiveTheirPrintableRuns) {
  const std::string elf =
      dir.Write("program",
                "\x7F"
                "ELF\x02\x01 bin@example.com\0\0w\0i\0d\0e\0@\0e\0x\0.\0o\0r\0g\0\0"
                "\x01\x02"
                "after@example.net"s);
  EXPECT_EQ(ScanFile(elf), (Lines{"bin@example.com"}));
  std::vector<std::string> sources;
  EXPECT_EQ(ScanDocument(elf, 0, &sources),
            (Lines{"bin@example.com", "wide@ex.org", "after@example.net"}));
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources.front(), elf);
}

// A sparse "binary" of 4 GiB is streamed, never held: an address at its start and one at its end
// are found, and a stop request asked for when the first arrives ends the read early.
TEST_F(DocumentScan, HugeSparseBinaryIsStreamedAndStops) {
  auto sparse = [&](const std::string& name, uint64_t size) {
    const std::string path = dir.Write(name, "\x7F\x01\x02 first@example.com\0"s);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(::ftruncate(::fileno(file), static_cast<off_t>(size)), 0);
    EXPECT_EQ(std::fseek(file, static_cast<long>(size - 64), SEEK_SET), 0);
    std::fputs(" last@example.org ", file);
    std::fclose(file);
    return path;
  };
  EXPECT_EQ(ScanDocument(sparse("small.img", uint64_t(48) << 20)),
            (Lines{"first@example.com", "last@example.org"}));
  const std::string path = sparse("disk.img", uint64_t(4) << 30);
  struct StopAtFirst : AddressList {
    std::atomic<bool> stop{false};
    void Append(std::string_view address) override {
      AddressList::Append(address);
      stop = true;
    }
  } stopping;
  ExtractContext context = Context();
  context.stop = StopToken(&stopping.stop);
  ScanDocumentForEmails(path, stopping, context, 0);
  EXPECT_EQ(stopping.lines(), Lines{"first@example.com"});
}

TEST_F(DocumentScan, MailAndArchivesWithTheirPaths) {
  const std::string mail = dir.Write("letter.eml", kMail);
  EXPECT_EQ(ScanFile(mail), (Lines{"3Dqp.user@example.com", "lit@example.org"}));
  EXPECT_EQ(ScanDocument(mail), (Lines{"qp.user@example.com", "long.address.split@example.org"}));

  const std::string zip = dir.Write(
      "bundle.zip",
      MakeArchive(Container::Zip, {{"inner/letter.eml", kMail},
                                   {"big.txt", "big@example.com" + std::string(2000, ' ')}}));
  std::vector<std::string> sources;
  EXPECT_EQ(ScanDocument(zip, 0, &sources),
            (Lines{"qp.user@example.com", "long.address.split@example.org", "big@example.com"}));
  // The mail's headers, then its body, then the next member.
  EXPECT_EQ(sources, (std::vector<std::string>{zip + "!inner/letter.eml", zip + "!inner/letter.eml",
                                               zip + "!big.txt"}));
  // The folder scan's size limit holds for what a file holds too.
  EXPECT_EQ(ScanDocument(zip, 1000),
            (Lines{"qp.user@example.com", "long.address.split@example.org"}));
}

TEST_F(DocumentScan, FolderScanReadsDocumentsOnlyWhenAsked) {
  dir.Write("a.eml", kMail);
  dir.Write("b.tar.gz", MakeArchive(Container::TarGz, {{"c.txt", "tar@example.de"}}));
  dir.Write("d.txt", "plain@example.com");
  // Whatever number of threads is asked for (0: the default).
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    FolderScanOptions options;
    options.folder = dir.path();
    options.threads = threads;
    options.context = Context();
    AddressList off;
    ScanFolderTree(options, off);
    EXPECT_EQ(off.lines(),
              (Lines{"3Dqp.user@example.com", "lit@example.org", "plain@example.com"}));
    options.readDocuments = true;
    AddressList on;
    ScanFolderTree(options, on);
    EXPECT_EQ(on.lines(), (Lines{"qp.user@example.com", "long.address.split@example.org",
                                 "tar@example.de", "plain@example.com"}));
  }
}

// An Outlook data file: with the option off, its bytes as text (nothing past the header's first
// NUL), as ever; with it on, each item under its folder path and number.
TEST_F(DocumentScan, OutlookDataFilesOnlyWhenAsked) {
  testing::PstItem item;
  item.folder = "Inbox";
  item.properties = {testing::PstString(0x001A, "IPM.Note"),
                     testing::PstString(0x0C1F, "pst.sender@example.com")};
  item.attachments = {{"notes.txt", "pst.attachment@example.com"}};
  const std::string path =
      dir.Write("archive.pst", testing::PstWriter().Write({"Inbox"}, {item, item}));
  EXPECT_EQ(ScanFile(path), Lines{});
  std::vector<std::string> sources;
  EXPECT_EQ(ScanDocument(path, 0, &sources),
            (Lines{"pst.sender@example.com", "pst.attachment@example.com"}));
  // Each item's properties, its attachment's own (its name), then the attachment.
  const std::string first = path + "!Inbox/1", second = path + "!Inbox/2";
  EXPECT_EQ(sources, (std::vector<std::string>{first, first, first + "!notes.txt", second, second,
                                               second + "!notes.txt"}));
}

TEST_F(DocumentScan, PagesAreReadAsWhatTheyAre) {
  AddressList html;
  ExtractPageEmails(
      "https://example.com/contact",
      "<p>html&#46;ent&#x40;example.com <a href='mailto:%68tml.pct@example.org'>x</a>", html,
      Context());
  EXPECT_EQ(html.lines(), (Lines{"html.ent@example.com", "html.pct@example.org"}));
  // A zip ends in bytes that trimming would take: the body is read whole.
  AddressList zip;
  ExtractPageEmails("https://example.com/files",
                    MakeArchive(Container::Zip, {{"a.txt", "zip@example.com"}}), zip, Context());
  EXPECT_EQ(zip.lines(), (Lines{"zip@example.com"}));
  // Plain text is trimmed and extracted as before, NUL and all.
  AddressList plain;
  ExtractPageEmails("https://example.com/", "  p@example.com\0q@example.com \n"s, plain, Context());
  EXPECT_EQ(plain.lines(), (Lines{"p@example.com", "q@example.com"}));
}

}  // namespace
}  // namespace tessarine
