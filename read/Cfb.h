// Compound files (the container of Word, Excel and PowerPoint 97-2003 documents and of saved
// Outlook messages), read from bytes in memory: the storages and streams they hold and each
// stream's bytes. Hostile files are bounded: a sector chain that loops or leaves the file ends
// there, a declared size larger than the chain gives what the chain holds, the directory is
// walked without recursion and a damaged part gives what could be read. The readers of those
// formats open one per document; one thread uses a CompoundFile at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

class CompoundFile {
 public:
  static constexpr size_t kNoParent = static_cast<size_t>(-1);

  struct Entry {
    std::string name;           // UTF-8; control characters of names like "\x01CompObj" kept
    std::string path;           // the names from the root down, joined with "/"
    bool storage = false;       // a storage (folder) rather than a stream
    uint64_t size = 0;          // a stream's declared size; its bytes may be fewer
    size_t parent = kNoParent;  // index in Entries() of the storage holding it; kNoParent: root
  };

  // Opens the compound file held by bytes, which must outlive it. Gives nothing when the bytes
  // do not start with a compound file's header or the header is beyond use.
  static std::optional<CompoundFile> Open(std::string_view bytes);

  // True when the bytes start with a compound file's signature.
  static bool HasSignature(std::string_view bytes);

  // Every storage and stream below the root, in the order of the directory.
  const std::vector<Entry>& Entries() const { return entries_; }

  // The storages and streams directly in the storage at index parent (kNoParent: the root), in
  // the order of the directory.
  std::vector<size_t> Children(size_t parent) const;

  // The index of the entry with this path ("1Table", "__attach_version1.0_#00000000/x"), names
  // compared as they stand; nothing when there is none.
  std::optional<size_t> Find(std::string_view path) const;

  // The first at most limit bytes of the stream at index entry (fewer when its chain ends early
  // or leaves the file). A storage gives nothing.
  std::string Read(size_t entry, size_t limit = static_cast<size_t>(-1)) const;

 private:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  bool Load();
  // The sector numbers of a chain in a table, at most maxSectors of them, stopping at its end,
  // at a loop or at a number outside the table.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t first,
                              size_t maxSectors) const;
  // The bytes of sector n of the file, or an empty view when it lies past the end.
  std::string_view Sector(uint32_t n) const;
  std::string ReadChain(const std::vector<uint32_t>& table, uint32_t first, uint64_t size,
                        size_t limit, bool mini) const;

  std::string_view bytes_;
  unsigned sectorShift_ = 9;
  unsigned miniShift_ = 6;
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<uint32_t> miniStream_;  // the root's chain, which holds the small streams
  uint64_t miniStreamSize_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint32_t> firstSectors_;  // beside entries_
  mutable std::vector<uint32_t> seen_;  // per sector: the pass of Chain that last saw it
  mutable uint32_t pass_ = 0;
};

}  // namespace tessarine
