#include "engine/AddressIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tessarine {

namespace {

// The last, partial word of an address is read as the eight bytes that end it, shifted down.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// Sets bit 5 in every byte of the word that is an ASCII capital, leaving every other byte as
// it is.
inline uint64_t FoldWord(uint64_t x) {
  const uint64_t seven = x & (0x7F * kOnes);
  const uint64_t atLeastA = seven + (0x80 - 'A') * kOnes;    // bit 7 set when byte >= 'A'
  const uint64_t aboveZ = seven + (0x80 - 'Z' - 1) * kOnes;  // bit 7 set when byte > 'Z'
  const uint64_t capitals = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
  return x | (capitals >> 2);
}

inline uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The address as words of eight bytes, the last one padded with zero bytes, as the entries
// store it.
class Words {
 public:
  explicit Words(std::string_view s) : p_(s.data()), size_(s.size()) {}
  size_t full() const { return size_ / 8; }
  bool hasTail() const { return size_ % 8 != 0; }
  uint64_t operator[](size_t i) const { return Load(p_ + 8 * i); }
  uint64_t tail() const {
    const size_t rest = size_ % 8;
    if (size_ >= 8) return Load(p_ + size_ - 8) >> (8 * (8 - rest));
    uint64_t word = 0;
    for (size_t k = 0; k < rest; ++k)
      word |= uint64_t(static_cast<unsigned char>(p_[k])) << (8 * k);
    return word;
  }

 private:
  const char* p_;
  size_t size_;
};

inline uint64_t Step(uint64_t h, uint64_t word) {
  return std::rotl((h ^ word) * 0x9E3779B97F4A7C15ULL, 29);
}

inline uint64_t Finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The hash of the folded address; equal with letter case ignored means equal hashes.
uint64_t Hash(std::string_view address) {
  const Words words(address);
  uint64_t h = address.size() * 0xD6E8FEB86659FD93ULL;
  for (size_t i = 0; i < words.full(); ++i) h = Step(h, FoldWord(words[i]));
  if (words.hasTail()) h = Step(h, FoldWord(words.tail()));
  return Finish(h);
}

constexpr size_t kFirstSlotCount = 64;
// Bytes of slots and entries that a core's own cache holds.
constexpr size_t kCacheResident = size_t(512) << 10;
// Entries lie at word positions that a slot holds in 32 bits.
constexpr size_t kMostEntryWords = size_t(1) << 32;

}  // namespace

bool AddressIndex::EntryEquals(uint32_t at, std::string_view address) const {
  const uint64_t* entry = Entries() + at;
  if (entry[0] != address.size()) return false;
  const Words words(address);
  for (size_t i = 0; i < words.full(); ++i) {
    if (FoldWord(entry[1 + i]) != FoldWord(words[i])) return false;
  }
  return !words.hasTail() || FoldWord(entry[1 + words.full()]) == FoldWord(words.tail());
}

size_t AddressIndex::Find(std::string_view address, uint64_t hash) const {
  const uint64_t* slots = Slots();
  const uint64_t tag = hash >> 32;
  const size_t mask = slotCount_ - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    const uint64_t slot = slots[i];
    if (slot == 0) return i;
    if ((slot >> 32) == tag && EntryEquals(static_cast<uint32_t>(slot), address)) return i;
  }
}

bool AddressIndex::Contains(std::string_view address) const {
  if (count_ == 0) return false;
  return Slots()[Find(address, Hash(address))] != 0;
}

uint32_t AddressIndex::EntryOf(std::string_view address) const {
  if (count_ == 0) return 0;
  return static_cast<uint32_t>(Slots()[Find(address, Hash(address))]);
}

bool AddressIndex::Insert(std::string_view address) {
  if ((count_ + 1) * 4 > slotCount_ * 3) GrowSlots();
  const uint64_t hash = Hash(address);
  uint64_t& slot = Slots()[Find(address, hash)];
  if (slot != 0) return false;
  slot = (hash >> 32 << 32) | AddEntry(address);
  ++count_;
  return true;
}

void AddressIndex::Append(std::string_view address) {
  // A repeat joins the list without a slot: lookups find its first spelling.
  if (!Insert(address)) AddEntry(address);
}

void AddressIndex::Prefetch(std::span<const std::string_view> addresses) const {
  // Tables that stay in the cache (a few thousand addresses) gain nothing from the hint.
  if (slots_.size() + entries_.size() < kCacheResident) return;
  // Two rounds over a group: the first computes the hashes and asks for the home slots, all at
  // once; the second reads those slots and asks for the entry of the first one whose hash
  // agrees, which is nearly always the address itself.
  constexpr size_t kGroup = 32;
  const uint64_t* slots = Slots();
  const size_t mask = slotCount_ - 1;
  for (size_t first = 0; first < addresses.size(); first += kGroup) {
    const size_t n = std::min(kGroup, addresses.size() - first);
    uint64_t hashes[kGroup];
    for (size_t k = 0; k < n; ++k) {
      hashes[k] = Hash(addresses[first + k]);
      __builtin_prefetch(slots + Home(hashes[k]));
    }
    for (size_t k = 0; k < n; ++k) {
      const uint64_t tag = hashes[k] >> 32;
      for (size_t i = Home(hashes[k]);; i = (i + 1) & mask) {
        const uint64_t slot = slots[i];
        if (slot == 0) break;
        if ((slot >> 32) == tag) {
          __builtin_prefetch(Entries() + static_cast<uint32_t>(slot));
          break;
        }
      }
    }
  }
}

uint32_t AddressIndex::AddEntry(std::string_view address) {
  const size_t words = 1 + WordsFor(address.size());
  if (used_ + words > kMostEntryWords) throw std::length_error("address index full");
  const size_t capacity = entries_.size() / 8;
  if (used_ + words > capacity) {
    entries_ =
        std::move(entries_).Grown(8 * std::max(2 * capacity, std::max<size_t>(used_ + words, 512)));
  }
  uint64_t* entry = reinterpret_cast<uint64_t*>(entries_.data()) + used_;
  entry[0] = address.size();
  // The padding after the bytes is zero already: the block came zeroed and is only appended to.
  std::memcpy(entry + 1, address.data(), address.size());
  const uint32_t at = static_cast<uint32_t>(used_);
  used_ += words;
  return at;
}

void AddressIndex::GrowSlots() {
  const size_t count = slotCount_ ? 2 * slotCount_ : kFirstSlotCount;
  ZeroedBlock grown(count * sizeof(uint64_t));
  uint64_t* slots = reinterpret_cast<uint64_t*>(grown.data());
  const int shift = 64 - std::countr_zero(count);
  const size_t mask = count - 1;
  const uint64_t* old = Slots();
  for (size_t k = 0; k < slotCount_; ++k) {
    const uint64_t slot = old[k];
    if (slot == 0) continue;
    // The slot keeps the hash's upper half, whose top bits pick the home slot; the entries are
    // distinct already, so each goes to the first free slot.
    size_t i = static_cast<size_t>(slot >> shift);
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_ = std::move(grown);
  slotCount_ = count;
  slotShift_ = shift;
}

void AddressIndex::Clear() {
  slots_ = ZeroedBlock();
  entries_ = ZeroedBlock();
  slotCount_ = 0;
  slotShift_ = 64;
  used_ = 1;
  count_ = 0;
}

}  // namespace tessarine
