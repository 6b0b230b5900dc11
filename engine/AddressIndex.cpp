#include "engine/AddressIndex.h"

#include <cstring>

namespace tessarine {

namespace {

// Sets bit 5 in every byte of the word that is an ASCII capital, leaving every other byte as
// it is.
inline uint64_t FoldWord(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t seven = x & (0x7F * kOnes);
  const uint64_t atLeastA = seven + (0x80 - 'A') * kOnes;  // bit 7 set when byte >= 'A'
  const uint64_t aboveZ = seven + (0x80 - 'Z' - 1) * kOnes;  // bit 7 set when byte > 'Z'
  const uint64_t capitals = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
  return x | (capitals >> 2);
}

inline uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

constexpr size_t kWord = 8;

inline size_t Padded(size_t length) { return (length + kWord - 1) / kWord * kWord; }

}  // namespace

uint64_t AddressIndex::Fold(std::string_view address) const {
  const size_t words = Padded(address.size()) / kWord;
  scratch_.assign(words * kWord, '\0');
  std::memcpy(scratch_.data(), address.data(), address.size());
  uint64_t h = address.size() * 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < words; ++i) {
    uint64_t word;
    std::memcpy(&word, scratch_.data() + i * kWord, kWord);
    word = FoldWord(word);
    std::memcpy(scratch_.data() + i * kWord, &word, kWord);
    h = Mix(h ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  return Mix(h);
}

size_t AddressIndex::Find(uint64_t hash, size_t length) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash | 1u;
  const size_t bytes = Padded(length);
  for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == 0) return i;
    if (slot.tag == tag && slot.length == length &&
        std::memcmp(arena_.data() + slot.offset, scratch_.data(), bytes) == 0) {
      return i;
    }
  }
}

uint64_t AddressIndex::FoldOnce(std::string_view address) const {
  // A sink is asked Contains and then told Append for the same address: fold it once.
  if (!haveLast_ || address != lastRaw_) {
    lastHash_ = Fold(address);
    lastRaw_.assign(address);
    haveLast_ = true;
  }
  return lastHash_;
}

bool AddressIndex::Contains(std::string_view address) const {
  if (count_ == 0) return false;
  const uint64_t hash = FoldOnce(address);
  return slots_[Find(hash, address.size())].tag != 0;
}

void AddressIndex::Insert(std::string_view address) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = FoldOnce(address);
  Slot& slot = slots_[Find(hash, address.size())];
  if (slot.tag != 0) return;
  slot = {arena_.size(), address.size(), hash | 1u};
  arena_.append(scratch_);
  ++count_;
}

void AddressIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, 0, 0});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.tag == 0) continue;
    // The tag keeps the hash's high half, which picks the slot; entries are distinct already.
    size_t i = (slot.tag >> 32) & mask;
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void AddressIndex::Clear() {
  haveLast_ = false;
  std::string().swap(arena_);
  std::vector<Slot>().swap(slots_);
  count_ = 0;
}

}  // namespace tessarine
