// Compound files made by the tests themselves, in memory, with libgsf's writer (an independent
// implementation of the layout): storages and streams from plain strings, and the few places
// of the layout that the hostile cases overwrite. Test thread only.
#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine::testing {

// One stream, by its path ("WordDocument", "__attach_version1.0_#00000000/__substg1.0_3701")
// and its bytes. The storages on its path are made as they are first named.
struct CfbStream {
  std::string path;
  std::string bytes;
};

// The streams written into one compound file, in order; sectorSize 512 (version 3) or 4096
// (version 4).
inline std::string MakeCompoundFile(const std::vector<CfbStream>& streams,
                                    size_t sectorSize = 512) {
  gsf_init();
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* root = gsf_outfile_msole_new_full(memory, sectorSize, 64);
  std::map<std::string, GsfOutfile*> storages;
  std::vector<GsfOutfile*> opened;
  for (const CfbStream& stream : streams) {
    GsfOutfile* parent = root;
    std::string_view rest = stream.path;
    std::string sofar;
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
      sofar += std::string(rest.substr(0, slash)) + "/";
      GsfOutfile*& storage = storages[sofar];
      if (!storage) {
        storage = GSF_OUTFILE(
            gsf_outfile_new_child(parent, std::string(rest.substr(0, slash)).c_str(), TRUE));
        opened.push_back(storage);
      }
      parent = storage;
      rest.remove_prefix(slash + 1);
    }
    GsfOutput* child = gsf_outfile_new_child(parent, std::string(rest).c_str(), FALSE);
    EXPECT_TRUE(gsf_output_write(child, stream.bytes.size(),
                                 reinterpret_cast<const guint8*>(stream.bytes.data())));
    gsf_output_close(child);
    g_object_unref(child);
  }
  // Storages close innermost first: the deepest were opened last.
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
    gsf_output_close(GSF_OUTPUT(*it));
    g_object_unref(*it);
  }
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
  // Closing the compound file closed the memory it wrote to as well.
  std::string bytes(reinterpret_cast<const char*>(data), gsf_output_size(memory));
  g_object_unref(memory);
  return bytes;
}

// Little-endian numbers at a place in a file, for the tests that damage one.
inline uint32_t GetU32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Where things are in a version 3 compound file (512-byte sectors) that the tests damage.
struct CfbLayout {
  std::string_view bytes;
  size_t SectorAt(uint32_t n) const { return (size_t(n) + 1) * 512; }
  uint32_t FirstFatSector() const { return GetU32(bytes, 0x4C); }
  uint32_t FirstDirectorySector() const { return GetU32(bytes, 0x30); }
  // Where the table of sectors holds the number of the sector after n.
  size_t FatEntryAt(uint32_t n) const { return SectorAt(FirstFatSector()) + 4 * size_t(n); }
  // The directory entry with this UTF-16 name, in the directory's first sector.
  size_t EntryAt(std::string_view ascii) const {
    for (size_t at = SectorAt(FirstDirectorySector());
         at + 128 <= SectorAt(FirstDirectorySector()) + 512; at += 128) {
      std::string name;
      for (size_t i = 0; i < 64 && bytes[at + i] != 0; i += 2) name += bytes[at + i];
      if (name == ascii) return at;
    }
    ADD_FAILURE() << "no entry " << ascii;
    return 0;
  }
};

}  // namespace tessarine::testing
