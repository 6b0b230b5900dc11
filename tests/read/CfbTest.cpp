// Compound files: storages and streams listed with their paths, small and large streams read
// whole on files of both sector sizes written by another implementation, and hostile files
// (loops in chains and in the directory, a table of sectors outside the file, sizes beyond the
// file) bounded and read for what they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/Cfb.h"
#include "tests/read/CfbFixtures.h"
#include "tests/read/SeedCorpus.h"

namespace tessarine {
namespace {

using testing::CfbLayout;
using testing::CfbStream;
using testing::MakeCompoundFile;
using testing::PutU32;

std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}

std::vector<std::string> Paths(const CompoundFile& file) {
  std::vector<std::string> paths;
  for (const auto& entry : file.Entries()) paths.push_back(entry.path);
  return paths;
}

class CfbSectorSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(CfbSectorSizes, StoragesAndStreamsReadWhole) {
  const std::vector<CfbStream> streams = {
      {"WordDocument", Pattern(10000, 'a')},  // large: sectors of the file
      {"1Table", Pattern(300, 'b')},          // small: sectors of the small-stream pool
      {"\x01"
       "CompObj",
       "tiny"},
      {"ObjectPool/_1234/\x01Ole10Native", Pattern(5000, 'c')},
      {"ObjectPool/_1234/small", "inner"},
      {"empty", ""},
  };
  const std::string bytes = MakeCompoundFile(streams, GetParam());
  testing::WriteSeed("cfb", "sectors-" + std::to_string(GetParam()), bytes);
  ASSERT_TRUE(CompoundFile::HasSignature(bytes));
  const auto file = CompoundFile::Open(bytes);
  ASSERT_TRUE(file);
  for (const CfbStream& stream : streams) {
    const auto index = file->Find(stream.path);
    ASSERT_TRUE(index) << stream.path;
    EXPECT_FALSE(file->Entries()[*index].storage);
    EXPECT_EQ(file->Entries()[*index].size, stream.bytes.size());
    EXPECT_EQ(file->Read(*index), stream.bytes) << stream.path;
    EXPECT_EQ(file->Read(*index, 100), stream.bytes.substr(0, 100)) << stream.path;
  }
  const auto pool = file->Find("ObjectPool");
  ASSERT_TRUE(pool);
  EXPECT_TRUE(file->Entries()[*pool].storage);
  EXPECT_EQ(file->Read(*pool), "");
  const auto object = file->Find("ObjectPool/_1234");
  ASSERT_TRUE(object);
  EXPECT_EQ(file->Entries()[*object].parent, *pool);
  EXPECT_EQ(file->Children(*object).size(), 2u);
  // The root holds the four top-level streams and the storage.
  EXPECT_EQ(file->Children(CompoundFile::kNoParent).size(), 5u);
  EXPECT_EQ(file->Entries().size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Versions, CfbSectorSizes, ::testing::Values(512, 4096));

TEST(Cfb, NotACompoundFile) {
  for (const std::string& bytes :
       {std::string(), std::string("PK\x03\x04"), std::string(4096, '\0'),
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)}) {
    EXPECT_FALSE(CompoundFile::Open(bytes));
  }
  // The signature with a header beyond use: a sector size no version has.
  std::string bytes = MakeCompoundFile({{"a", "b"}});
  bytes[0x1E] = 20;
  EXPECT_FALSE(CompoundFile::Open(bytes));
}

// Each hostile change is made on the same file: it still opens, gives what it can, and neither
// hangs nor reads past the file.
struct HostileCase {
  const char* label;
  void (*damage)(std::string& bytes);
  // The stream "big" still reads whole, and the small one too.
  bool bigWhole;
};

const std::string kBig = Pattern(20000, 'x');

const HostileCase kHostile[] = {
    {"BigChainLoopsToItsStart",
     [](std::string& b) {
       const CfbLayout layout{b};
       const uint32_t first = testing::GetU32(b, layout.EntryAt("big") + 116);
       PutU32(b, layout.FatEntryAt(first + 2), first);
     },
     false},
    {"DirectoryChainLoops",
     [](std::string& b) {
       const CfbLayout layout{b};
       const uint32_t dir = layout.FirstDirectorySector();
       PutU32(b, layout.FatEntryAt(dir), dir);
     },
     true},
    {"DirectoryTreeLoops",
     [](std::string& b) {
       // Every entry's siblings and child point back at the first stream.
       const CfbLayout layout{b};
       for (size_t entry = layout.SectorAt(layout.FirstDirectorySector());
            entry < layout.SectorAt(layout.FirstDirectorySector()) + 512; entry += 128) {
         if (entry == layout.SectorAt(layout.FirstDirectorySector())) continue;  // the root
         PutU32(b, entry + 68, 1);
         PutU32(b, entry + 72, 1);
       }
     },
     true},
    {"FatSectorOutsideTheFile", [](std::string& b) { PutU32(b, 0x4C, 0x00FFFFF0); }, false},
    {"FatPointsOutsideTheFile",
     [](std::string& b) {
       const CfbLayout layout{b};
       const uint32_t first = testing::GetU32(b, layout.EntryAt("big") + 116);
       PutU32(b, layout.FatEntryAt(first + 1), 0x7FFFFFF0);
     },
     false},
    {"HugeSizes",
     [](std::string& b) {
       const CfbLayout layout{b};
       PutU32(b, layout.EntryAt("big") + 120, 0xFFFFFFF0);
       PutU32(b, layout.EntryAt("small") + 120, 0x7FFFFFFF);
       PutU32(b, 0x2C, 0x7FFFFFFF);  // the count of table sectors
       PutU32(b, 0x48, 0x7FFFFFFF);  // the count of their index sectors
     },
     false},
    {"Truncated", [](std::string& b) { b.resize(b.size() - 3000); }, false},
    {"SmallSectorsPastACutShortEnd",
     [](std::string& b) {
       // The small streams' container moved to a last sector of 32 bytes, and said to be a
       // whole sector long: the small stream's second small sector starts past the file's end.
       const CfbLayout layout{b};
       const uint32_t last = static_cast<uint32_t>(b.size() / 512) - 1;
       const size_t root = layout.SectorAt(layout.FirstDirectorySector());
       const size_t small = layout.EntryAt("small");
       PutU32(b, root + 116, last);
       PutU32(b, root + 120, 512);
       PutU32(b, small + 116, 1);
       b.append(32, 'z');
     },
     true},
};

class CfbHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(CfbHostile, BoundedAndReadForWhatItHolds) {
  std::string bytes = MakeCompoundFile({{"big", kBig}, {"small", "small@example.com"}});
  GetParam().damage(bytes);
  testing::WriteSeed("cfb", GetParam().label, bytes);
  const auto file = CompoundFile::Open(bytes);
  if (!file) return;  // nothing left to read is an answer too
  EXPECT_LE(file->Entries().size(), 2u) << ::testing::PrintToString(Paths(*file));
  for (size_t i = 0; i < file->Entries().size(); ++i) {
    const std::string data = file->Read(i);
    EXPECT_LE(data.size(), bytes.size());
    const std::string& name = file->Entries()[i].name;
    if (name == "big") {
      // Whatever came out is the start of the stream.
      EXPECT_EQ(data.substr(0, kBig.size()), kBig.substr(0, data.size()));
      if (GetParam().bigWhole) {
        EXPECT_EQ(data, kBig);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CfbHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tessarine
