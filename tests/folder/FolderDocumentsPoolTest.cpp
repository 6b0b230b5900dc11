// The folder scan with "Look inside documents, mail and archives" on, on several threads against
// the same scan on one: trees of mixed documents (PDF, DOCX, mail with attachments, mbox, HTML,
// ZIP, TAR.GZ, gzip, plain text) written by the test, laid out anew for each of several seeds, must
// give the same addresses in the same order with the same first spellings; stop requests at any
// point and closing while workers are inside documents end every thread with nothing handed over
// after the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "scan/FolderWorkers.h"
#include "scan/ScanProgress.h"
#include "tests/folder/PoolTestSupport.h"
#include "tests/read/ArchiveFixtures.h"
#include "tests/read/MailFixtures.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PdfTestSupport.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/WalkHold.h"

namespace tessarine {
namespace {

using testing::Base64;
using testing::Container;
using testing::Lines;
using testing::MakeArchive;
using testing::MakePdf;
using testing::MakeZip;
using testing::Outcome;
using testing::TempDir;
using testing::WalkHold;

// Documents of every kind the readers know, each holding addresses from a shared pool in random
// letter case, so that which spelling a scan meets first depends on the order of the documents.
class DocumentMaker {
 public:
  DocumentMaker(std::mt19937& random, size_t addresses) : random_(random) {
    for (size_t i = 0; i < addresses; ++i) {
      pool_.push_back("person" + std::to_string(i) + "@mail" + std::to_string(i % 7) +
                      ".example.com");
    }
  }

  std::string Address() {
    std::string address = pool_[random_() % pool_.size()];
    for (char& c : address) {
      if (random_() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return address;
  }

  // About `bytes` of words with an address now and then; lines shorter than mail allows.
  std::string Text(size_t bytes) {
    std::string text;
    size_t line = 0;
    while (text.size() < bytes) {
      const std::string word = random_() % 6 == 0 ? Address() : "words";
      text += word;
      line += word.size() + 1;
      if (line > 60) {
        text += "\r\n";
        line = 0;
      } else {
        text += ' ';
      }
    }
    return text;
  }

  std::string Pdf() {
    std::vector<testing::PdfPage> pages(1 + random_() % 4);
    for (auto& page : pages) {
      page.text = "Write to " + Address() + " or " + Address();
      if (random_() % 2 == 0) page.links.push_back("mailto:" + Address());
    }
    return MakePdf(pages);
  }

  std::string Docx() {
    std::string body;
    for (unsigned p = 1 + random_() % 6; p > 0; --p) {
      // An address split over two runs: the reader joins the runs of a paragraph.
      const std::string address = Address();
      const size_t at = address.find('@');
      body += "<w:p><w:r><w:t>" + Text(80) + " " + address.substr(0, at) +
              "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + address.substr(at) +
              "</w:t></w:r></w:p>";
    }
    return MakeZip(
        {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
         {"word/document.xml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body>" + body +
                                   "</w:body></w:document>"}});
  }

  std::string Html() {
    return "<!DOCTYPE html><html><body><p>" + Text(300) + "</p><a href=\"mailto:" + Address() +
           "\">write</a><p>" + Address() + "</p></body></html>";
  }

  // One message: headers, a plain and an HTML part, and now and then (when asked) an attachment
  // that is a document of its own.
  std::string Mail(bool attachments = true) {
    std::string mail = "From: " + Address() + "\r\nTo: " + Address() +
                       "\r\nSubject: note\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
                       "--part\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
                       Text(200 + random_() % 2000) +
                       "\r\n--part\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + Html() +
                       "\r\n";
    switch (attachments ? random_() % 3 : 2) {
      case 0:
        mail +=
            "--part\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n\r\n" +
            Base64(Pdf());
        break;
      case 1:
        mail +=
            "--part\r\nContent-Type: application/octet-stream\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"letter.docx\"\r\n\r\n" +
            Base64(Docx());
        break;
      default:
        break;
    }
    return mail + "--part--\r\n";
  }

  std::string Mbox(size_t messages, bool attachments = true) {
    std::string mbox;
    for (size_t i = 0; i < messages; ++i) {
      mbox += "From " + Address() + " Mon Jan  1 00:00:00 2024\n" + Mail(attachments) + "\n";
    }
    return mbox;
  }

  // A file of a random kind, with the name it is written under.
  std::pair<std::string, std::string> AnyDocument() {
    switch (random_() % 10) {
      case 0:
        return {".pdf", Pdf()};
      case 1:
        return {".docx", Docx()};
      case 2:
        return {".eml", Mail()};
      case 3:
        return {".mbox", Mbox(1 + random_() % 5)};
      case 4:
        return {".html", Html()};
      case 5:
        return {".zip", MakeArchive(Container::Zip, {{"a/letter.eml", Mail()},
                                                     {"b.pdf", Pdf()},
                                                     {"c.docx", Docx()},
                                                     {"d.txt", Text(500)}})};
      case 6:
        return {".tar.gz",
                MakeArchive(Container::TarGz, {{"notes.txt", Text(3000)}, {"m.eml", Mail()}})};
      case 7:
        return {".log.gz", MakeArchive(Container::Gzip, {{"log", Text(20000)}})};
      default:
        return {".txt", Text(100 + random_() % 5000)};
    }
  }

 private:
  std::mt19937& random_;
  std::vector<std::string> pool_;
};

class FolderDocumentsPoolTest : public testing::FolderTreeTest {
 protected:
  FolderDocumentsPoolTest() : FolderTreeTest(/*readDocuments=*/true) {}

  void Clear() {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
  }

  // Folders of a random number of documents under random names, some nested, some holding one
  // file, some with a file large enough to end a worker's batch in the middle of its folder.
  void MakeMixedTree(std::mt19937& random) {
    DocumentMaker make(random, 300);
    for (int folder = 0; folder < 12; ++folder) {
      std::string base = "f" + std::to_string(random() % 1000);
      if (random() % 3 == 0) base += "/sub" + std::to_string(random() % 10);
      const unsigned files = random() % 4 == 0 ? 1 : 2 + random() % 12;
      for (unsigned i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/d%04u", static_cast<unsigned>(random() % 10000));
        auto [extension, bytes] = make.AnyDocument();
        Put(base + name + extension, bytes);
      }
      if (random() % 3 == 0) Put(base + "/large.mbox", make.Mbox(700, false));
    }
  }
};

TEST_F(FolderDocumentsPoolTest, EveryThreadCountGivesWhatOneThreadGives) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    Clear();
    std::mt19937 random(seed);
    MakeMixedTree(random);
    const Outcome one = Scan(1);
    ASSERT_GT(one.lines.size(), 100u);
    // More threads than cores too: the order may not depend on how the work happens to be spread.
    for (unsigned threads : {2u, 4u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(Scan(threads) == one);
    }
  }
}

TEST_F(FolderDocumentsPoolTest, AStopAtAnyPointHandsOverNothingAfterIt) {
  std::mt19937 random(21);
  MakeMixedTree(random);
  AddressList all;
  ScanFolderTree(Options(1), all);
  const Lines full = all.lines();
  ASSERT_GT(full.size(), 100u);
  ExpectAStopAtAnyPointHandsOverNothingAfterIt(full, 9, random);
}

TEST_F(FolderDocumentsPoolTest, AStopFromAnotherThreadLeavesABeginningOfTheResult) {
  std::mt19937 random(31);
  MakeMixedTree(random);
  AddressList all;
  ScanFolderTree(Options(1), all);
  const Lines full = all.lines();
  ExpectAStopFromAnotherThreadLeavesABeginning(full, 6, random, 4);
}

// Stop while a reader is inside an archive, with later files read by other workers meanwhile:
// what reaches the window's queue is what one thread stopped at the same member gives: the files
// before it whole, the members read so far, nothing of the later files. The progress names the
// member being read while the reader is held there.
TEST_F(FolderDocumentsPoolTest, AStopInsideADocumentKeepsWhatItsReaderFoundSoFar) {
  Put("a.txt", "first@example.com");
  std::vector<testing::Member> members;
  for (int i = 0; i < 20; ++i) {
    members.push_back({"m" + std::to_string(100 + i) + ".txt",
                       "write to member" + std::to_string(i) + "@example.com today"});
  }
  Put("b.zip", MakeArchive(Container::Zip, members));
  for (int i = 0; i < 6; ++i) {
    Put("z" + std::to_string(i) + "/later.txt", "later" + std::to_string(i) + "@example.com");
  }
  AddressList all;
  ScanFolderTree(Options(1), all);
  const Lines full = all.lines();
  ASSERT_EQ(full.size(), 27u);
  // One thread stopped as member m110 begins has given a.txt and members 0 to 9.
  const Lines expected(full.begin(), full.begin() + 11);
  ASSERT_EQ(expected.back(), "member9@example.com");

  FolderScanWorkers workers(folderStopRequest);
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    WalkHold hold("b.zip!m110.txt");
    auto progress = std::make_shared<ScanProgress>();
    progress->sourceReached = hold.Observer();
    FolderScanOptions options = Options(threads);
    options.progress = progress;
    auto queue = std::make_shared<FolderScanSink>();
    ASSERT_TRUE(workers.Start(options, queue).ok());
    hold.WaitUntilReached();
    const ScanProgress::Snapshot held = progress->Read();
    EXPECT_EQ(held.reading, dir.path() + "/b.zip!m110.txt");
    EXPECT_GE(held.filesDone, 1u);
    folderStopRequest = true;
    hold.Release();
    workers.JoinAll();
    folderStopRequest = false;
    FolderScanSink::Batch batch;
    queue->TakeAll(batch);
    AddressList box;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!box.Contains(batch[i])) box.Append(batch[i]);
    }
    EXPECT_EQ(box.lines(), expected);
    EXPECT_EQ(progress->Read().reading, "");
  }
}

// With the option off, documents, mail and archives are read as text and counted as such, told
// by their first bytes; plain text, HTML and vCard (whose addresses reading them as text finds all
// the same) and binary data are not.
TEST_F(FolderDocumentsPoolTest, DocumentsReadAsTextAreCounted) {
  Put("a.txt", "plain text with someone@example.com in it");
  Put("b.pdf", MakePdf({testing::PdfPage{"Write to pdf@example.com", {}}}));
  Put("c.zip", MakeZip({{"inner.txt", "zip@example.com"}}));
  Put("d.eml", "From: sender@example.com\r\nSubject: hi\r\n\r\nbody\r\n");
  Put("e/f.tar.gz", MakeArchive(Container::TarGz, {{"notes.txt", "tar@example.com"}}));
  Put("e/g.bin", std::string("\x01\x02\x03"
                             "binary\0data",
                             14));
  Put("e/h.html", "<!DOCTYPE html><html><body>web@example.com</body></html>");
  Put("e/i.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:card@example.com\r\nEND:VCARD\r\n");
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    auto progress = std::make_shared<ScanProgress>();
    FolderScanOptions options = Options(threads);
    options.readDocuments = false;
    options.progress = progress;
    AddressList found;
    ScanFolderTree(options, found);
    const ScanProgress::Snapshot done = progress->Read();
    EXPECT_EQ(done.filesDone, 8u);
    EXPECT_EQ(done.documentsAsText, 4u);
    EXPECT_EQ(done.reading, "");
  }
}

TEST_F(FolderDocumentsPoolTest, ClosingWhileDocumentsAreReadEndsEveryThread) {
  std::mt19937 random(41);
  DocumentMaker make(random, 50);
  // A small document first; behind it, each in a folder of its own so that each goes to a worker
  // of its own, documents large enough that the workers are inside them (between messages, pages,
  // members) when the window closes.
  Put("first.eml", "From: first@example.com\r\nSubject: hi\r\n\r\nfirst body\r\n");
  Put("z1/big.mbox", make.Mbox(1500, false));
  std::vector<testing::PdfPage> pages(400);
  for (auto& page : pages) page.text = "page of " + make.Address();
  Put("z2/big.pdf", MakePdf(pages));
  std::vector<testing::Member> members;
  for (int i = 0; i < 300; ++i) members.push_back({"m" + std::to_string(i) + ".eml", make.Mail()});
  Put("z3/big.zip", MakeArchive(Container::Zip, members));
  Put("z4/last.txt", "last@example.com");
  // Closes the window as the first address arrives.
  class ClosingQueue : public FolderScanSink {
   public:
    explicit ClosingQueue(std::atomic<bool>& closing) : closing_(closing) {}
    void Append(std::string_view address) override {
      FolderScanSink::Append(address);
      closing_ = true;
    }

   private:
    std::atomic<bool>& closing_;
  };
  FolderScanWorkers workers(folderStopRequest);
  for (unsigned threads : {4u, 8u}) {
    SCOPED_TRACE(threads);
    auto queue = std::make_shared<ClosingQueue>(closingFlag);
    ASSERT_TRUE(workers.Start(Options(threads), queue).ok());
    workers.JoinAll();
    EXPECT_TRUE(queue->Finished());
    FolderScanSink::Batch batch;
    queue->TakeAll(batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0], "first@example.com");
    closingFlag = false;
  }
}

}  // namespace
}  // namespace tessarine
