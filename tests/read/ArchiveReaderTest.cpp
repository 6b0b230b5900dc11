// Archives and compressed files: members read as files in archive order, recursively, with
// their nested paths; encrypted members skipped; truncated and damaged archives give the
// members that can still be read.
#include <gtest/gtest.h>

#include <string>

#include "tests/read/ArchiveFixtures.h"
#include "tests/read/ReadTest.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::Container;
using testing::Lines;
using testing::MakeArchive;
using testing::ReadTest;

// One row drives one run of MembersAreReadAsWhatTheyAre: the container picks what MakeArchive
// builds, and the name is both the path handed to Read and the start of each expected source.
struct ContainerCase {
  // Becomes the end of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* label;
  Container container;
  const char* name;
};

class EveryContainer : public ReadTest, public ::testing::WithParamInterface<ContainerCase> {};

// Each kind holds a mail, whose base64 body only a mail reader can read, so that the test sees
// the member recognised and read in turn, not merely unpacked.
TEST_P(EveryContainer, MembersAreReadAsWhatTheyAre) {
  // The sender's address stands in plain text, while the second one appears only once the base64
  // body is decoded.
  const std::string mail =
      "From: a@example.com\nSubject: s\nContent-Transfer-Encoding: base64\n\n"
      "aW5zaWRlQGV4YW1wbGUub3Jn\n";  // inside@example.org
  // Relies on the order of the enum: Gzip is the first lone stream, and everything from it on
  // counts as lone. An archive format added after Gzip would get one member here and miss the
  // check of the second.
  const bool lone = GetParam().container >= Container::Gzip;
  std::vector<testing::Member> members = {{"letter.eml", mail}};
  // MakeArchive takes exactly one member for a lone stream. The folder in this name also checks
  // that a member's own path survives into its source.
  if (!lone) members.push_back({"notes/second.txt", "second@example.net"});
  const std::string bytes = MakeArchive(GetParam().container, members);
  testing::WriteSeed("archive", GetParam().name, bytes);
  const auto result = Read(GetParam().name, bytes);
  // A lone stream keeps no name: its content is named after it.
  EXPECT_EQ(result.SourcesOf("inside@example.org"),
            (Lines{std::string(GetParam().name) + "!letter.eml"}));
  if (lone) {
    EXPECT_EQ(result.found, (Lines{"a@example.com", "inside@example.org"}));
  } else {
    EXPECT_EQ(result.found, (Lines{"a@example.com", "inside@example.org", "second@example.net"}));
    EXPECT_EQ(result.SourcesOf("second@example.net"),
              (Lines{std::string(GetParam().name) + "!notes/second.txt"}));
  }
}

// Rows for lone streams must be named letter.eml plus a suffix, because the test expects the same
// member name from every kind: letter.eml.gz has to give letter.eml.gz!letter.eml.
const ContainerCase kContainers[] = {
    {"Zip", Container::Zip, "bundle.zip"},         {"ZipStored", Container::ZipStored, "s.zip"},
    {"Tar", Container::Tar, "bundle.tar"},         {"TarGz", Container::TarGz, "bundle.tar.gz"},
    {"SevenZip", Container::SevenZip, "b.7z"},     {"Gzip", Container::Gzip, "letter.eml.gz"},
    {"Bzip2", Container::Bzip2, "letter.eml.bz2"}, {"Xz", Container::Xz, "letter.eml.xz"},
    {"Zstd", Container::Zstd, "letter.eml.zst"},   {"Iso9660", Container::Iso9660, "disc.iso"},
    {"Cpio", Container::Cpio, "backup.cpio"},      {"Xar", Container::Xar, "package.xar"},
    {"Warc", Container::Warc, "crawl.warc"},       {"Rar4", Container::Rar4, "backup.rar"},
    {"Cab", Container::Cab, "setup.cab"},          {"Lha", Container::Lha, "old.lzh"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EveryContainer, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.label); });

class ArchiveReader : public ReadTest {};

TEST_F(ArchiveReader, NestedZipAndTarGzWithPaths) {
  const std::string csv = "name,mail\nP,people@example.com\n";
  const std::string mail =
      "From: letter@example.com\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/csv\nContent-Disposition: attachment; filename=people.csv\n\n" +
      csv + "--b--\n";
  // The mail carries the CSV as an attachment, and a zip follows it, so one tar.gz holds two
  // different kinds of nesting.
  const std::string tgz = MakeArchive(
      Container::TarGz, {{"letter.eml", mail},
                         {"deep.zip", MakeArchive(Container::Zip, {{"z.txt", "z@example.org"}})}});
  const std::string zip = MakeArchive(Container::Zip, {{"first.txt", "first@example.com"},
                                                       {"inner/pack.tgz", tgz},
                                                       {"last.txt", "last@example.net"}});
  const auto result = Read("bundle.zip", zip);
  // The order is depth first: everything inside inner/pack.tgz, down to z.txt, comes before
  // last.txt, the next member of the outer zip.
  EXPECT_EQ(result.found, (Lines{"first@example.com", "letter@example.com", "people@example.com",
                                 "z@example.org", "last@example.net"}));
  // Each container passed through adds one "!" step, and the mail counts as one: zip, tar.gz,
  // mail, attachment.
  EXPECT_EQ(result.SourcesOf("people@example.com"),
            (Lines{"bundle.zip!inner/pack.tgz!letter.eml!people.csv"}));
  EXPECT_EQ(result.SourcesOf("z@example.org"), (Lines{"bundle.zip!inner/pack.tgz!deep.zip!z.txt"}));
}

// An ar archive keeps names without folders.
TEST_F(ArchiveReader, ArMembers) {
  const std::string bytes =
      MakeArchive(Container::Ar, {{"letter.txt", "ar@example.com"}, {"b.txt", "b@example.org"}});
  const auto result = Read("lib.a", bytes);
  EXPECT_EQ(result.found, (Lines{"ar@example.com", "b@example.org"}));
  EXPECT_EQ(result.SourcesOf("ar@example.com"), (Lines{"lib.a!letter.txt"}));
}

TEST_F(ArchiveReader, CompressedFileNamedAfterItsContainer) {
  const auto result =
      Read("dir/notes.txt.gz", MakeArchive(Container::Gzip, {{"", "g@example.com"}}));
  // The folder stays in the container's part only; the content's name is the bare file name
  // without .gz.
  EXPECT_EQ(result.SourcesOf("g@example.com"), (Lines{"dir/notes.txt.gz!notes.txt"}));
  // The suffix .tgz turns into .tar, although the content is plain text. The address must be found
  // all the same, so the name alone does not decide how the content is read.
  const auto tgz = Read("pack.tgz", MakeArchive(Container::Gzip, {{"", "t@example.com"}}));
  EXPECT_EQ(tgz.SourcesOf("t@example.com"), (Lines{"pack.tgz!pack.tar"}));
}

TEST_F(ArchiveReader, EncryptedMembersAreSkipped) {
  const std::string secret =
      MakeArchive(Container::EncryptedZip, {{"secret.txt", "secret@example.com"}});
  // The locked archive comes first, so open.txt is found only if skipping the encrypted member
  // lets the outer zip go on.
  const std::string zip =
      MakeArchive(Container::Zip, {{"locked.zip", secret}, {"open.txt", "open@example.com"}});
  EXPECT_EQ(Read("outer.zip", zip).found, (Lines{"open@example.com"}));
  EXPECT_EQ(Read("locked.zip", secret).found, Lines{});
}

TEST_F(ArchiveReader, TruncatedAndDamagedArchivesGiveWhatCanBeRead) {
  // Large enough that in the plain tar, of about 204,000 bytes, both the cut at half and the
  // damage from one third on fall inside this member; a.txt with its header takes only the first
  // 1,024.
  const std::string big(200000, 'x');
  for (Container container : {Container::Zip, Container::TarGz, Container::Tar}) {
    const std::string bytes = MakeArchive(
        container,
        {{"a.txt", "early@example.com"}, {"big.txt", big}, {"c.txt", "late@example.com"}});
    SCOPED_TRACE(static_cast<int>(container));
    // Cut inside the large member: the member before it is whole.
    const auto cut = Read("cut", bytes.substr(0, bytes.size() / 2));
    // The exact list also shows that nothing is made up for c.txt, which lies behind the cut.
    EXPECT_EQ(cut.found, (Lines{"early@example.com"}));
    // Bytes overwritten in the middle: no crash, and the first member still read.
    std::string damaged = bytes;
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i) damaged[i] = '\xA5';
    const auto broken = Read("broken", damaged);
    // Stops here on an empty list, since front() below needs an element. Only the first address is
    // compared, because what follows the damage may differ by format.
    ASSERT_FALSE(broken.found.empty());
    EXPECT_EQ(broken.found.front(), "early@example.com");
  }
  // Only the first bytes of each kind: nothing to read, nothing to fear.
  for (Container container :
       {Container::Zip, Container::SevenZip, Container::Gzip, Container::Xz}) {
    const std::string bytes = MakeArchive(container, {{"a.txt", "x@example.com"}});
    for (size_t length : {size_t(1), size_t(4), size_t(12), size_t(30)}) {
      // The result is not compared: what matters is that Read comes back from a beginning this
      // short.
      Read("head", bytes.substr(0, length));
    }
  }
}

}  // namespace
}  // namespace tessarine
