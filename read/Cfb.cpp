#include "read/Cfb.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/Text.h"

namespace tessarine {

namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Storages nest a few levels in real files; a deeper chain of them is hostile and only makes
// paths longer.
constexpr size_t kMaxStorageDepth = 32;

enum EntryType : uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

uint64_t U64(std::string_view b, size_t at) {
  return static_cast<uint64_t>(U32(b, at)) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
}

}  // namespace

bool CompoundFile::HasSignature(std::string_view bytes) {
  return bytes.substr(0, kSignature.size()) == kSignature;
}

std::optional<CompoundFile> CompoundFile::Open(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || !HasSignature(bytes)) return std::nullopt;
  CompoundFile file(bytes);
  if (!file.Load()) return std::nullopt;
  return file;
}

std::string_view CompoundFile::Sector(uint32_t n) const {
  const uint64_t size = uint64_t(1) << sectorShift_;
  const uint64_t at = (uint64_t(n) + 1) << sectorShift_;
  if (n > kMaxRegularSector || at >= bytes_.size()) return {};
  // A last sector cut short still gives what it holds.
  return bytes_.substr(static_cast<size_t>(at), static_cast<size_t>(size));
}

std::vector<uint32_t> CompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t first,
                                          size_t maxSectors) const {
  std::vector<uint32_t> chain;
  if (seen_.size() < table.size()) seen_.assign(table.size(), 0);
  if (++pass_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    pass_ = 1;
  }
  for (uint32_t n = first; n < table.size() && chain.size() < maxSectors; n = table[n]) {
    if (seen_[n] == pass_) break;  // a loop
    seen_[n] = pass_;
    chain.push_back(n);
  }
  return chain;
}

bool CompoundFile::Load() {
  const std::string_view header = bytes_.substr(0, kHeaderSize);
  if (U16(header, 0x1C) != 0xFFFE) return false;
  sectorShift_ = U16(header, 0x1E);
  miniShift_ = U16(header, 0x20);
  // Version 3 uses 512-byte sectors, version 4 4096-byte ones; nothing else was ever written.
  if (sectorShift_ != 9 && sectorShift_ != 12) return false;
  if (miniShift_ == 0 || miniShift_ >= sectorShift_) return false;
  miniCutoff_ = U32(header, 0x38);
  const size_t sectorSize = size_t(1) << sectorShift_;
  const size_t sectorsInFile = (bytes_.size() + sectorSize - 1) / sectorSize;
  const size_t perSector = sectorSize / 4;

  // The sectors that hold the table of sectors: 109 named in the header, the rest in a chain of
  // further sectors, each ending with the number of the next. No more of them than the file
  // could hold, whatever the header claims.
  std::vector<uint32_t> fatSectors;
  auto addFatSector = [&](uint32_t n) {
    if (n <= kMaxRegularSector && fatSectors.size() < sectorsInFile) fatSectors.push_back(n);
  };
  for (size_t i = 0; i < kHeaderDifatEntries; ++i) addFatSector(U32(header, 0x4C + 4 * i));
  uint32_t difat = U32(header, 0x44);
  for (size_t hops = 0; difat <= kMaxRegularSector && hops < sectorsInFile; ++hops) {
    const std::string_view sector = Sector(difat);
    if (sector.size() < sectorSize) break;
    for (size_t i = 0; i + 1 < perSector; ++i) addFatSector(U32(sector, 4 * i));
    difat = U32(sector, 4 * (perSector - 1));
  }
  // A table sector outside the file reads as free sectors: the chains through it end there.
  fat_.reserve(fatSectors.size() * perSector);
  for (uint32_t n : fatSectors) {
    const std::string_view sector = Sector(n);
    for (size_t i = 0; i < perSector; ++i) {
      fat_.push_back(4 * i + 4 <= sector.size() ? U32(sector, 4 * i) : kFreeSector);
    }
  }
  // Entries beyond the file's own sectors name nothing that could be read.
  if (fat_.size() > sectorsInFile) fat_.resize(sectorsInFile);

  // The directory: 128-byte entries in a chain from the header.
  const std::vector<uint32_t> directory = Chain(fat_, U32(header, 0x30), sectorsInFile);
  std::string dir;
  for (uint32_t n : directory) {
    const std::string_view sector = Sector(n);
    dir.append(sector.data(), sector.size());
  }
  const size_t count = dir.size() / kEntrySize;
  if (count == 0) return false;
  auto entryAt = [&](size_t i) { return std::string_view(dir).substr(i * kEntrySize, kEntrySize); };
  const std::string_view root = entryAt(0);
  if (static_cast<uint8_t>(root[66]) != kRoot) return false;

  // The small streams: the table of small sectors, and the root's chain that holds them.
  for (uint32_t n : Chain(fat_, U32(header, 0x3C), sectorsInFile)) {
    const std::string_view sector = Sector(n);
    for (size_t i = 0; i + 4 <= sector.size(); i += 4) miniFat_.push_back(U32(sector, i));
  }
  miniStreamSize_ = U64(root, 120);
  miniStream_ = Chain(fat_, U32(root, 116), sectorsInFile);
  miniStreamSize_ =
      std::min<uint64_t>(miniStreamSize_, uint64_t(miniStream_.size()) << sectorShift_);
  const size_t miniSectors = static_cast<size_t>(miniStreamSize_ >> miniShift_) + 1;
  if (miniFat_.size() > miniSectors) miniFat_.resize(miniSectors);

  // The tree of each storage's children, walked without recursion; an entry met twice (a
  // loop, or one named by two storages) is taken the first time only.
  struct Visit {
    uint32_t entry;
    size_t parent;  // index into entries_, or kNoParent
    size_t depth;
  };
  std::vector<bool> taken(count, false);
  taken[0] = true;
  std::vector<size_t> indexOf(count, kNoParent);
  std::vector<Visit> stack = {{U32(root, 76), kNoParent, 0}};
  std::vector<std::pair<uint32_t, Visit>> found;
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    if (visit.entry == kNoStream || visit.entry >= count || taken[visit.entry]) continue;
    taken[visit.entry] = true;
    const std::string_view e = entryAt(visit.entry);
    const uint8_t type = static_cast<uint8_t>(e[66]);
    if (type != kStorage && type != kStream) continue;
    found.push_back({visit.entry, visit});
    stack.push_back({U32(e, 68), visit.parent, visit.depth});
    stack.push_back({U32(e, 72), visit.parent, visit.depth});
    if (type == kStorage && visit.depth + 1 < kMaxStorageDepth) {
      // The parent's index in entries_ is known only once entries_ is laid out: the entry
      // number stands in for it until then.
      stack.push_back({U32(e, 76), visit.entry, visit.depth + 1});
    }
  }
  // Directory order; each storage's entry comes before its children's paths are made.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  entries_.reserve(found.size());
  for (const auto& [number, visit] : found) {
    indexOf[number] = entries_.size();
    const std::string_view e = entryAt(number);
    Entry entry;
    const size_t nameBytes = std::min<size_t>(U16(e, 64), 64);
    entry.name = Utf16ToUtf8UpToNul(e.substr(0, nameBytes), false);
    entry.storage = static_cast<uint8_t>(e[66]) == kStorage;
    // Version 3 files may leave garbage in the high half of the size.
    entry.size = sectorShift_ == 9 ? U32(e, 120) : U64(e, 120);
    entry.parent = visit.parent;  // an entry number for now
    entries_.push_back(std::move(entry));
    firstSectors_.push_back(U32(e, 116));
  }
  for (Entry& entry : entries_) {
    if (entry.parent != kNoParent) entry.parent = indexOf[entry.parent];
  }
  // Paths: a parent may come after its child in the directory, so each is made from the chain
  // of parents (no deeper than kMaxStorageDepth).
  for (Entry& entry : entries_) {
    std::vector<size_t> up;
    for (size_t p = entry.parent; p != kNoParent && up.size() <= kMaxStorageDepth;
         p = entries_[p].parent) {
      up.push_back(p);
    }
    for (auto it = up.rbegin(); it != up.rend(); ++it) {
      entry.path += entries_[*it].name;
      entry.path += '/';
    }
    entry.path += entry.name;
  }
  return true;
}

std::vector<size_t> CompoundFile::Children(size_t parent) const {
  std::vector<size_t> children;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].parent == parent) children.push_back(i);
  }
  return children;
}

std::optional<size_t> CompoundFile::Find(std::string_view path) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].path == path) return i;
  }
  return std::nullopt;
}

std::string CompoundFile::ReadChain(const std::vector<uint32_t>& table, uint32_t first,
                                    uint64_t size, size_t limit, bool mini) const {
  const unsigned shift = mini ? miniShift_ : sectorShift_;
  const uint64_t want = std::min<uint64_t>(size, limit);
  const size_t sectors = static_cast<size_t>((want + (uint64_t(1) << shift) - 1) >> shift);
  std::string out;
  for (uint32_t n : Chain(table, first, sectors)) {
    if (out.size() >= want) break;
    std::string_view piece;
    if (mini) {
      // A small sector lies inside one sector of the root's chain.
      const uint64_t at = uint64_t(n) << miniShift_;
      if (at >= miniStreamSize_) break;
      const size_t big = static_cast<size_t>(at >> sectorShift_);
      const std::string_view sector = Sector(miniStream_[big]);
      // The last sector of a file cut short may end before the small sector starts.
      const size_t within = static_cast<size_t>(at & ((1u << sectorShift_) - 1));
      if (within >= sector.size()) break;
      piece = sector.substr(within, size_t(1) << miniShift_);
    } else {
      piece = Sector(n);
    }
    if (piece.empty()) break;
    piece = piece.substr(0, static_cast<size_t>(want - out.size()));
    out.append(piece.data(), piece.size());
  }
  return out;
}

std::string CompoundFile::Read(size_t entry, size_t limit) const {
  if (entry >= entries_.size() || entries_[entry].storage) return {};
  const uint64_t size = entries_[entry].size;
  if (size < miniCutoff_) {
    return ReadChain(miniFat_, firstSectors_[entry], size, limit, true);
  }
  return ReadChain(fat_, firstSectors_[entry], size, limit, false);
}

}  // namespace tessarine
