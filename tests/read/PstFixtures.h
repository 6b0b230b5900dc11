// Outlook data files (.pst, Unicode or ANSI) written byte by byte by the tests, from a table of
// folders and items: the header, the node and block B-trees, the message store, the root
// folder and a folder per path with its hierarchy and contents tables, and each item's
// property context on a heap-on-node, with its recipient and attachment tables and attachments
// as subnodes. Values too large for the heap go to subnodes; data longer than a block to a
// block of block identifiers. No allocation maps (marked invalid, as a file whose maps are to
// be rebuilt). The data blocks are stored plain or encoded in either of Outlook's two ways.
// Test thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/read/OutlookFixtures.h"

namespace tessarine::testing {

// One property as the file holds it: its identifier, type and value bytes (strings in UTF-16
// without the terminating NUL, numbers little-endian).
struct PstProperty {
  uint16_t id = 0;
  uint16_t type = 0;
  std::string value;
};

inline PstProperty PstString(uint16_t id, std::string_view latin1) {
  std::string value = Utf16z(latin1);
  value.resize(value.size() - 2);
  return {id, 0x001F, value};
}
inline PstProperty PstString8(uint16_t id, std::string_view bytes) {
  return {id, 0x001E, std::string(bytes)};
}
inline PstProperty PstBinary(uint16_t id, std::string_view bytes) {
  return {id, 0x0102, std::string(bytes)};
}
inline PstProperty PstLong(uint16_t id, uint32_t value) {
  std::string bytes;
  PutLe(bytes, value, 4);
  return {id, 0x0003, bytes};
}
// A multi-valued binary property (a distribution list's members).
inline PstProperty PstMultiBinary(uint16_t id, const std::vector<std::string>& values) {
  std::string bytes;
  PutLe(bytes, values.size(), 4);
  size_t offset = 4 + 4 * values.size();
  for (const std::string& value : values) {
    PutLe(bytes, offset, 4);
    offset += value.size();
  }
  for (const std::string& value : values) bytes += value;
  return {id, 0x1102, bytes};
}

// A one-off entry identifier: a display name and an SMTP address in UTF-16.
inline std::string OneOffEntryId(std::string_view name, std::string_view address) {
  std::string bytes(4, '\0');
  bytes += std::string_view("\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02", 16);
  bytes += std::string_view("\x00\x00\x80\x01", 4);
  bytes += Utf16z(name) + Utf16z("SMTP") + Utf16z(address);
  return bytes;
}

struct PstItem;

// A file attached under its name, or (embedded holding one item) an attached message.
struct PstAttachment {
  std::string name;
  std::string data;
  std::vector<PstItem> embedded = {};
};

struct PstItem {
  std::string folder;  // its folder's path below the top ("Inbox/Project X")
  std::vector<PstProperty> properties;
  std::vector<std::vector<PstProperty>> recipients;
  std::vector<PstAttachment> attachments;
};

// How the data blocks are stored, as the header's encoding byte says: plain, "compressible"
// (each byte through one substitution) or "high" (three substitutions keyed by the block's
// identifier). Blocks of block identifiers are stored plain in every case.
enum class PstEncoding : char { None = 0, Permute = 1, Cyclic = 2 };

// The substitution tables of the two encodings, as Microsoft's open description of the format
// ([MS-PST] 5.1) publishes them: the first permutation, the second (its own inverse), and the
// inverse of the first, made from it.
struct PstCryptTables {
  static constexpr uint8_t kR[256] = {
      0x41, 0x36, 0x13, 0x62, 0xA8, 0x21, 0x6E, 0xBB, 0xF4, 0x16, 0xCC, 0x04, 0x7F, 0x64, 0xE8,
      0x5D, 0x1E, 0xF2, 0xCB, 0x2A, 0x74, 0xC5, 0x5E, 0x35, 0xD2, 0x95, 0x47, 0x9E, 0x96, 0x2D,
      0x9A, 0x88, 0x4C, 0x7D, 0x84, 0x3F, 0xDB, 0xAC, 0x31, 0xB6, 0x48, 0x5F, 0xF6, 0xC4, 0xD8,
      0x39, 0x8B, 0xE7, 0x23, 0x3B, 0x38, 0x8E, 0xC8, 0xC1, 0xDF, 0x25, 0xB1, 0x20, 0xA5, 0x46,
      0x60, 0x4E, 0x9C, 0xFB, 0xAA, 0xD3, 0x56, 0x51, 0x45, 0x7C, 0x55, 0x00, 0x07, 0xC9, 0x2B,
      0x9D, 0x85, 0x9B, 0x09, 0xA0, 0x8F, 0xAD, 0xB3, 0x0F, 0x63, 0xAB, 0x89, 0x4B, 0xD7, 0xA7,
      0x15, 0x5A, 0x71, 0x66, 0x42, 0xBF, 0x26, 0x4A, 0x6B, 0x98, 0xFA, 0xEA, 0x77, 0x53, 0xB2,
      0x70, 0x05, 0x2C, 0xFD, 0x59, 0x3A, 0x86, 0x7E, 0xCE, 0x06, 0xEB, 0x82, 0x78, 0x57, 0xC7,
      0x8D, 0x43, 0xAF, 0xB4, 0x1C, 0xD4, 0x5B, 0xCD, 0xE2, 0xE9, 0x27, 0x4F, 0xC3, 0x08, 0x72,
      0x80, 0xCF, 0xB0, 0xEF, 0xF5, 0x28, 0x6D, 0xBE, 0x30, 0x4D, 0x34, 0x92, 0xD5, 0x0E, 0x3C,
      0x22, 0x32, 0xE5, 0xE4, 0xF9, 0x9F, 0xC2, 0xD1, 0x0A, 0x81, 0x12, 0xE1, 0xEE, 0x91, 0x83,
      0x76, 0xE3, 0x97, 0xE6, 0x61, 0x8A, 0x17, 0x79, 0xA4, 0xB7, 0xDC, 0x90, 0x7A, 0x5C, 0x8C,
      0x02, 0xA6, 0xCA, 0x69, 0xDE, 0x50, 0x1A, 0x11, 0x93, 0xB9, 0x52, 0x87, 0x58, 0xFC, 0xED,
      0x1D, 0x37, 0x49, 0x1B, 0x6A, 0xE0, 0x29, 0x33, 0x99, 0xBD, 0x6C, 0xD9, 0x94, 0xF3, 0x40,
      0x54, 0x6F, 0xF0, 0xC6, 0x73, 0xB8, 0xD6, 0x3E, 0x65, 0x18, 0x44, 0x1F, 0xDD, 0x67, 0x10,
      0xF1, 0x0C, 0x19, 0xEC, 0xAE, 0x03, 0xA1, 0x14, 0x7B, 0xA9, 0x0B, 0xFF, 0xF8, 0xA3, 0xC0,
      0xA2, 0x01, 0xF7, 0x2E, 0xBC, 0x24, 0x68, 0x75, 0x0D, 0xFE, 0xBA, 0x2F, 0xB5, 0xD0, 0xDA,
      0x3D,
  };
  static constexpr uint8_t kS[256] = {
      0x14, 0x53, 0x0F, 0x56, 0xB3, 0xC8, 0x7A, 0x9C, 0xEB, 0x65, 0x48, 0x17, 0x16, 0x15, 0x9F,
      0x02, 0xCC, 0x54, 0x7C, 0x83, 0x00, 0x0D, 0x0C, 0x0B, 0xA2, 0x62, 0xA8, 0x76, 0xDB, 0xD9,
      0xED, 0xC7, 0xC5, 0xA4, 0xDC, 0xAC, 0x85, 0x74, 0xD6, 0xD0, 0xA7, 0x9B, 0xAE, 0x9A, 0x96,
      0x71, 0x66, 0xC3, 0x63, 0x99, 0xB8, 0xDD, 0x73, 0x92, 0x8E, 0x84, 0x7D, 0xA5, 0x5E, 0xD1,
      0x5D, 0x93, 0xB1, 0x57, 0x51, 0x50, 0x80, 0x89, 0x52, 0x94, 0x4F, 0x4E, 0x0A, 0x6B, 0xBC,
      0x8D, 0x7F, 0x6E, 0x47, 0x46, 0x41, 0x40, 0x44, 0x01, 0x11, 0xCB, 0x03, 0x3F, 0xF7, 0xF4,
      0xE1, 0xA9, 0x8F, 0x3C, 0x3A, 0xF9, 0xFB, 0xF0, 0x19, 0x30, 0x82, 0x09, 0x2E, 0xC9, 0x9D,
      0xA0, 0x86, 0x49, 0xEE, 0x6F, 0x4D, 0x6D, 0xC4, 0x2D, 0x81, 0x34, 0x25, 0x87, 0x1B, 0x88,
      0xAA, 0xFC, 0x06, 0xA1, 0x12, 0x38, 0xFD, 0x4C, 0x42, 0x72, 0x64, 0x13, 0x37, 0x24, 0x6A,
      0x75, 0x77, 0x43, 0xFF, 0xE6, 0xB4, 0x4B, 0x36, 0x5C, 0xE4, 0xD8, 0x35, 0x3D, 0x45, 0xB9,
      0x2C, 0xEC, 0xB7, 0x31, 0x2B, 0x29, 0x07, 0x68, 0xA3, 0x0E, 0x69, 0x7B, 0x18, 0x9E, 0x21,
      0x39, 0xBE, 0x28, 0x1A, 0x5B, 0x78, 0xF5, 0x23, 0xCA, 0x2A, 0xB0, 0xAF, 0x3E, 0xFE, 0x04,
      0x8C, 0xE7, 0xE5, 0x98, 0x32, 0x95, 0xD3, 0xF6, 0x4A, 0xE8, 0xA6, 0xEA, 0xE9, 0xF3, 0xD5,
      0x2F, 0x70, 0x20, 0xF2, 0x1F, 0x05, 0x67, 0xAD, 0x55, 0x10, 0xCE, 0xCD, 0xE3, 0x27, 0x3B,
      0xDA, 0xBA, 0xD7, 0xC2, 0x26, 0xD4, 0x91, 0x1D, 0xD2, 0x1C, 0x22, 0x33, 0xF8, 0xFA, 0xF1,
      0x5A, 0xEF, 0xCF, 0x90, 0xB6, 0x8B, 0xB5, 0xBD, 0xC0, 0xBF, 0x08, 0x97, 0x1E, 0x6C, 0xE2,
      0x61, 0xE0, 0xC6, 0xC1, 0x59, 0xAB, 0xBB, 0x58, 0xDE, 0x5F, 0xDF, 0x60, 0x79, 0x7E, 0xB2,
      0x8A,
  };
  uint8_t inverseR[256];
  PstCryptTables() {
    for (int b = 0; b < 256; ++b) inverseR[kR[b]] = static_cast<uint8_t>(b);
  }
};

// A data block's bytes as the encoding stores them; key: the block identifier's low 32 bits.
inline std::string PstEncode(std::string_view data, PstEncoding encoding, uint32_t key) {
  static const PstCryptTables tables;
  std::string out(data);
  if (encoding == PstEncoding::Permute) {
    for (char& c : out) c = static_cast<char>(PstCryptTables::kR[static_cast<uint8_t>(c)]);
  } else if (encoding == PstEncoding::Cyclic) {
    // The same steps encode and decode: the second table is its own inverse.
    uint16_t w = static_cast<uint16_t>(key ^ (key >> 16));
    for (char& c : out) {
      uint8_t b = static_cast<uint8_t>(c);
      b = static_cast<uint8_t>(b + static_cast<uint8_t>(w));
      b = PstCryptTables::kR[b];
      b = static_cast<uint8_t>(b + static_cast<uint8_t>(w >> 8));
      b = PstCryptTables::kS[b];
      b = static_cast<uint8_t>(b - static_cast<uint8_t>(w >> 8));
      b = tables.inverseR[b];
      b = static_cast<uint8_t>(b - static_cast<uint8_t>(w));
      c = static_cast<char>(b);
      ++w;
    }
  }
  return out;
}

class PstWriter {
 public:
  // ANSI: the older format of 32-bit identifiers and offsets (Outlook 97 to 2002).
  explicit PstWriter(bool ansi = false, PstEncoding encoding = PstEncoding::None)
      : ansi_(ansi), id_(ansi ? 4 : 8), encoding_(encoding) {}

  // folders: each folder's path below the top, parents before their children.
  std::string Write(const std::vector<std::string>& folders, const std::vector<PstItem>& items) {
    constexpr uint32_t kStore = 0x21, kNameMap = 0x61, kRoot = 0x122;
    const uint32_t top = NextNid(2);
    std::map<std::string, uint32_t> folderNids = {{"", top}};
    for (const std::string& path : folders) folderNids[path] = NextNid(2);

    // The message store: its record key, and where the folders Outlook shows start.
    const std::string recordKey(16, '\x5A');
    std::string topEntry(4, '\0');
    topEntry += recordKey;
    PutLe(topEntry, top, 4);
    AddPc(kStore, 0,
          {PstBinary(0x0FF9, recordKey), PstString(0x3001, "Personal Folders"),
           PstBinary(0x35E0, topEntry)});
    // The name-to-id map: one named property, a contact's first e-mail address, as 0x8003.
    std::string entry;
    PutLe(entry, 0x8083, 4);
    PutLe(entry, 3 << 1, 2);
    PutLe(entry, 3, 2);
    const std::string addressSet("\x04\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                                 16);
    AddPc(kNameMap, 0,
          {PstLong(0x0001, 251), PstBinary(0x0002, addressSet), PstBinary(0x0003, entry),
           PstBinary(0x0004, std::string(4, '\0'))});

    // Folders: the root, the top of the folders shown, then the table's folders.
    std::map<uint32_t, std::vector<uint32_t>> subFolders, messages;
    subFolders[kRoot].push_back(top);
    for (const std::string& path : folders) {
      const size_t slash = path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      subFolders[folderNids[parent]].push_back(folderNids[path]);
    }
    std::vector<uint32_t> messageNids;
    for (const PstItem& item : items) {
      const uint32_t nid = NextNid(4);
      messageNids.push_back(nid);
      messages[folderNids[item.folder]].push_back(nid);
    }
    auto folder = [&](uint32_t nid, uint32_t parent, std::string_view name) {
      const uint32_t count = static_cast<uint32_t>(messages[nid].size());
      AddPc(nid, parent,
            {PstString(0x3001, name),
             PstLong(0x3602, count),
             PstLong(0x3603, 0),
             {0x360A, 0x000B, std::string(1, subFolders[nid].empty() ? '\0' : '\1')}});
      AddTable((nid & ~0x1Fu) | 0x0D, 0, {}, RowsOf(subFolders[nid]));
      AddTable((nid & ~0x1Fu) | 0x0E, 0, {}, RowsOf(messages[nid]));
      AddTable((nid & ~0x1Fu) | 0x0F, 0, {}, {});
    };
    folder(kRoot, kRoot, "");
    folder(top, kRoot, "Top of Personal Folders");
    for (const std::string& path : folders) {
      const size_t slash = path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      folder(folderNids[path], folderNids[parent],
             slash == std::string::npos ? path : path.substr(slash + 1));
    }
    for (size_t i = 0; i < items.size(); ++i) {
      AddItem(messageNids[i], folderNids[items[i].folder], items[i]);
    }
    return Layout();
  }

 private:
  // A node of the file or a subnode of one: its data's blocks and its own subnodes.
  struct Node {
    uint32_t nid = 0;
    uint32_t parent = 0;
    std::string data;
    std::vector<Node> subnodes;
  };

  uint32_t NextNid(uint32_t type) { return (nextIndex_++ << 5) | type; }

  static std::vector<std::vector<PstProperty>> RowsOf(const std::vector<uint32_t>& nids) {
    std::vector<std::vector<PstProperty>> rows;
    for (const uint32_t nid : nids) rows.push_back({PstLong(0x67F2, nid)});
    return rows;
  }

  // A heap-on-node of one block: its allocations, then the page map.
  class Heap {
   public:
    uint32_t Add(std::string_view bytes) {
      allocations_.emplace_back(bytes);
      return static_cast<uint32_t>(allocations_.size()) << 5;
    }
    std::string Bytes(uint8_t clientSignature, uint32_t userRoot) const {
      std::string out;
      PutLe(out, 0, 2);  // the page map's offset, set below
      out.push_back('\xEC');
      out.push_back(static_cast<char>(clientSignature));
      PutLe(out, userRoot, 4);
      PutLe(out, 0, 4);
      std::vector<uint16_t> offsets;
      for (const std::string& allocation : allocations_) {
        offsets.push_back(static_cast<uint16_t>(out.size()));
        out += allocation;
      }
      offsets.push_back(static_cast<uint16_t>(out.size()));
      if (out.size() % 2) out.push_back('\0');
      const uint16_t map = static_cast<uint16_t>(out.size());
      out[0] = static_cast<char>(map & 0xFF);
      out[1] = static_cast<char>(map >> 8);
      PutLe(out, allocations_.size(), 2);
      PutLe(out, 0, 2);
      for (const uint16_t offset : offsets) PutLe(out, offset, 2);
      return out;
    }

   private:
    std::vector<std::string> allocations_;
  };

  // Where a variable value goes: the heap while small, else a subnode of its own.
  uint32_t PlaceValue(Heap& heap, Node& node, const std::string& value) {
    if (value.size() <= 3580) return heap.Add(value);
    const uint32_t nid = (nextSubnode_++ << 5) | 0x1F;
    node.subnodes.push_back({nid, 0, value, {}});
    return nid;
  }

  static bool IsFixed(uint16_t type) {
    return type == 0x0002 || type == 0x0003 || type == 0x000B || type == 0x000A;
  }

  // A property context: a B-tree on the heap of (identifier, type, value or its place).
  void FillPc(Node& node, std::vector<PstProperty> properties) {
    std::sort(properties.begin(), properties.end(),
              [](const PstProperty& a, const PstProperty& b) { return a.id < b.id; });
    Heap heap;
    std::string records;
    for (const PstProperty& property : properties) {
      PutLe(records, property.id, 2);
      PutLe(records, property.type, 2);
      if (IsFixed(property.type)) {
        std::string inline4 = property.value;
        inline4.resize(4, '\0');
        records += inline4;
      } else {
        PutLe(records, PlaceValue(heap, node, property.value), 4);
      }
    }
    const uint32_t recordsHid = heap.Add(records);
    std::string header = "\xB5\x02\x06";
    header.push_back('\0');
    PutLe(header, recordsHid, 4);
    const uint32_t headerHid = heap.Add(header);
    node.data = heap.Bytes(0xBC, headerHid);
  }

  // A table context whose columns are the row identifier and version, then the properties the
  // rows name, each a four-byte cell (a number, or a string's place on the heap).
  void FillTable(Node& node, const std::vector<std::vector<PstProperty>>& rows) {
    std::map<uint32_t, uint16_t> tags;  // tag -> type, sorted
    for (const auto& row : rows) {
      for (const PstProperty& cell : row) {
        if (cell.id != 0x67F2) tags[uint32_t(cell.id) << 16 | cell.type] = cell.type;
      }
    }
    // The row's identifier and version lead the columns as they lead the row.
    std::vector<uint32_t> columns = {0x67F20003, 0x67F30003};
    for (const auto& [tag, type] : tags) columns.push_back(tag);
    std::map<uint32_t, uint16_t> offsetOf;
    offsetOf[0x67F20003] = 0;
    offsetOf[0x67F30003] = 4;
    uint16_t next = 8;
    for (const uint32_t tag : columns) {
      if (!offsetOf.count(tag)) {
        offsetOf[tag] = next;
        next += 4;
      }
    }
    const uint16_t fixedEnd = next;
    const uint16_t rowSize = static_cast<uint16_t>(fixedEnd + (columns.size() + 7) / 8);
    Heap heap;
    std::string matrix, index;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string row(rowSize, '\0');
      auto put = [&](uint32_t tag, uint32_t value) {
        for (int i = 0; i < 4; ++i) row[offsetOf[tag] + i] = static_cast<char>(value >> (8 * i));
        const size_t bit = std::find(columns.begin(), columns.end(), tag) - columns.begin();
        row[fixedEnd + bit / 8] = static_cast<char>(row[fixedEnd + bit / 8] | (0x80 >> bit % 8));
      };
      uint32_t rowId = static_cast<uint32_t>(r + 1);
      for (const PstProperty& cell : rows[r]) {
        const uint32_t tag = uint32_t(cell.id) << 16 | cell.type;
        uint32_t value = 0;
        if (IsFixed(cell.type)) {
          for (size_t i = 0; i < std::min<size_t>(4, cell.value.size()); ++i) {
            value |= uint32_t(static_cast<unsigned char>(cell.value[i])) << (8 * i);
          }
        } else {
          value = PlaceValue(heap, node, cell.value);
        }
        if (cell.id == 0x67F2) rowId = value;
        put(tag, value);
      }
      put(0x67F20003, rowId);
      put(0x67F30003, 0);
      matrix += row;
      PutLe(index, rowId, 4);
      PutLe(index, r, ansi_ ? 2 : 4);
    }
    // The row index is a B-tree keyed by row identifier: its records in that order.
    std::vector<std::string> indexRecords;
    const size_t indexSize = ansi_ ? 6 : 8;
    for (size_t at = 0; at < index.size(); at += indexSize) {
      indexRecords.push_back(index.substr(at, indexSize));
    }
    std::sort(indexRecords.begin(), indexRecords.end(),
              [](const std::string& a, const std::string& b) { return Le(a, 0, 4) < Le(b, 0, 4); });
    std::string sortedIndex;
    for (const std::string& record : indexRecords) sortedIndex += record;
    const uint32_t matrixHid = rows.empty() ? 0 : PlaceValue(heap, node, matrix);
    const uint32_t indexRecordsHid = rows.empty() ? 0 : heap.Add(sortedIndex);
    std::string indexHeader = ansi_ ? "\xB5\x04\x02" : "\xB5\x04\x04";
    indexHeader.push_back('\0');
    PutLe(indexHeader, indexRecordsHid, 4);
    const uint32_t indexHid = heap.Add(indexHeader);
    std::string info = "\x7C";
    info.push_back(static_cast<char>(columns.size()));
    PutLe(info, fixedEnd, 2);
    PutLe(info, fixedEnd, 2);
    PutLe(info, fixedEnd, 2);
    PutLe(info, rowSize, 2);
    PutLe(info, indexHid, 4);
    PutLe(info, matrixHid, 4);
    PutLe(info, 0, 4);
    for (size_t i = 0; i < columns.size(); ++i) {
      PutLe(info, columns[i], 4);
      PutLe(info, offsetOf[columns[i]], 2);
      info.push_back('\x04');
      info.push_back(static_cast<char>(i));
    }
    node.data = heap.Bytes(0x7C, heap.Add(info));
  }

  static uint64_t Le(std::string_view bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  }

  void AddPc(uint32_t nid, uint32_t parent, std::vector<PstProperty> properties) {
    Node node{nid, parent, {}, {}};
    FillPc(node, std::move(properties));
    nodes_.push_back(std::move(node));
  }

  void AddTable(uint32_t nid, uint32_t parent, std::vector<PstProperty>,
                const std::vector<std::vector<PstProperty>>& rows) {
    Node node{nid, parent, {}, {}};
    FillTable(node, rows);
    nodes_.push_back(std::move(node));
  }

  void AddItem(uint32_t nid, uint32_t parent, const PstItem& item) {
    nodes_.push_back(Message(nid, parent, item));
  }

  // An item's node: its properties, and as subnodes its recipient and attachment tables and
  // each attachment (an attached message as a subnode of its attachment).
  Node Message(uint32_t nid, uint32_t parent, const PstItem& item) {
    Node node{nid, parent, {}, {}};
    FillPc(node, item.properties);
    Node recipients{0x692, 0, {}, {}};
    std::vector<std::vector<PstProperty>> recipientRows;
    for (const auto& recipient : item.recipients) {
      recipientRows.push_back(recipient);
      recipientRows.back().push_back(PstLong(0x0C15, 1));
    }
    FillTable(recipients, recipientRows);
    node.subnodes.push_back(std::move(recipients));
    std::vector<std::vector<PstProperty>> attachmentRows;
    std::vector<Node> attachments;
    for (const PstAttachment& attachment : item.attachments) {
      const uint32_t attachmentNid = (nextSubnode_++ << 5) | 0x05;
      Node data{attachmentNid, 0, {}, {}};
      const uint32_t method = attachment.embedded.empty() ? 1 : 5;
      std::vector<PstProperty> properties = {PstLong(0x3705, method),
                                             PstString(0x3707, attachment.name)};
      if (attachment.embedded.empty()) {
        properties.push_back(PstBinary(0x3701, attachment.data));
        properties.push_back(PstLong(0x0E20, attachment.data.size()));
      } else {
        const uint32_t messageNid = (nextSubnode_++ << 5) | 0x04;
        Node message = Message(messageNid, 0, attachment.embedded.front());
        std::string object;
        PutLe(object, messageNid, 4);
        PutLe(object, message.data.size(), 4);
        properties.push_back({0x3701, 0x000D, object});
        data.subnodes.push_back(std::move(message));
      }
      FillPc(data, properties);
      attachments.push_back(std::move(data));
      attachmentRows.push_back({PstLong(0x67F2, attachmentNid), PstLong(0x3705, method)});
    }
    if (!item.attachments.empty()) {
      Node table{0x671, 0, {}, {}};
      FillTable(table, attachmentRows);
      node.subnodes.push_back(std::move(table));
    }
    for (Node& attachment : attachments) node.subnodes.push_back(std::move(attachment));
    return node;
  }

  // --- the layout: blocks, then the B-tree pages, then the header over them ---

  static uint32_t Crc(std::string_view bytes) {
    static const std::vector<uint32_t> table = [] {
      std::vector<uint32_t> t(256);
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
      }
      return t;
    }();
    uint32_t crc = 0;
    for (const char b : bytes)
      crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc;
  }

  static uint16_t Signature(uint64_t ib, uint64_t bid) {
    ib ^= bid;
    return static_cast<uint16_t>((ib >> 16) ^ ib);
  }

  struct BlockEntry {
    uint64_t bid, ib;
    uint16_t cb;
  };

  // Appends one block (data and trailer, padded to 64 bytes) and gives its identifier.
  uint64_t Block(std::string_view data, bool internal) {
    const uint64_t bid = (nextBid_ += 4) | (internal ? 2 : 0);
    const uint64_t ib = file_.size();
    std::string block =
        internal ? std::string(data) : PstEncode(data, encoding_, static_cast<uint32_t>(bid));
    // The check sum is of the bytes as stored.
    const uint32_t crc = Crc(block);
    const size_t trailer = ansi_ ? 12 : 16;
    const size_t total = (data.size() + trailer + 63) / 64 * 64;
    block.resize(total - trailer, '\0');
    PutLe(block, data.size(), 2);
    PutLe(block, Signature(ib, bid), 2);
    if (ansi_) {
      PutLe(block, bid, 4);
      PutLe(block, crc, 4);
    } else {
      PutLe(block, crc, 4);
      PutLe(block, bid, 8);
    }
    file_ += block;
    blocks_.push_back({bid, ib, static_cast<uint16_t>(data.size())});
    return bid;
  }

  // Data of any length: one block, or blocks under a block of their identifiers.
  uint64_t Data(std::string_view data) {
    const size_t kMost = ansi_ ? 8180 : 8176;
    if (data.size() <= kMost) return Block(data, false);
    std::vector<uint64_t> bids;
    for (size_t at = 0; at < data.size(); at += kMost)
      bids.push_back(Block(data.substr(at, kMost), false));
    std::string x = "\x01\x01";
    PutLe(x, bids.size(), 2);
    PutLe(x, data.size(), 4);
    for (const uint64_t bid : bids) PutLe(x, bid, id_);
    return Block(x, true);
  }

  // A node's subnodes as a block of their entries (sorted by identifier); 0 when none.
  uint64_t Subnodes(std::vector<Node>& subnodes) {
    if (subnodes.empty()) return 0;
    std::sort(subnodes.begin(), subnodes.end(),
              [](const Node& a, const Node& b) { return a.nid < b.nid; });
    std::string sl = "\x02";
    sl.push_back('\0');
    PutLe(sl, subnodes.size(), 2);
    if (!ansi_) PutLe(sl, 0, 4);
    for (Node& sub : subnodes) {
      const uint64_t data = Data(sub.data);
      const uint64_t below = Subnodes(sub.subnodes);
      PutLe(sl, sub.nid, id_);
      PutLe(sl, data, id_);
      PutLe(sl, below, id_);
    }
    return Block(sl, true);
  }

  // One B-tree over entries of entrySize bytes each, keyed by their first identifier; gives the
  // root page's identifier and offset.
  std::pair<uint64_t, uint64_t> Tree(uint8_t pageType, std::vector<std::string> entries,
                                     size_t entrySize) {
    uint8_t level = 0;
    for (;;) {
      const size_t area = ansi_ ? 496 : 488;
      const size_t most = area / entrySize;
      std::vector<std::string> parents;
      std::pair<uint64_t, uint64_t> last{0, 0};
      for (size_t at = 0; at < std::max<size_t>(entries.size(), 1); at += most) {
        std::string page;
        const size_t count = std::min(most, entries.size() - std::min(at, entries.size()));
        for (size_t i = 0; i < count; ++i) page += entries[at + i];
        page.resize(area, '\0');
        page.push_back(static_cast<char>(count));
        page.push_back(static_cast<char>(most));
        page.push_back(static_cast<char>(entrySize));
        page.push_back(static_cast<char>(level));
        if (!ansi_) PutLe(page, 0, 4);
        file_.resize((file_.size() + 511) / 512 * 512, '\0');
        const uint64_t ib = file_.size();
        const uint64_t bid = nextPage_++;
        page.push_back(static_cast<char>(pageType));
        page.push_back(static_cast<char>(pageType));
        PutLe(page, Signature(ib, bid), 2);
        if (ansi_) {
          PutLe(page, bid, 4);
          PutLe(page, Crc(std::string_view(page).substr(0, 500)), 4);
        } else {
          PutLe(page, Crc(std::string_view(page).substr(0, 496)), 4);
          PutLe(page, bid, 8);
        }
        file_ += page;
        last = {bid, ib};
        std::string parent = count ? entries[at].substr(0, id_) : std::string(id_, '\0');
        PutLe(parent, bid, id_);
        PutLe(parent, ib, id_);
        parents.push_back(parent);
      }
      if (parents.size() == 1) return last;
      entries = std::move(parents);
      entrySize = 3 * id_;
      ++level;
    }
  }

  std::string Layout() {
    file_.assign(0x4400, '\0');
    std::sort(nodes_.begin(), nodes_.end(),
              [](const Node& a, const Node& b) { return a.nid < b.nid; });
    std::vector<std::string> nodeEntries;
    for (Node& node : nodes_) {
      const uint64_t data = Data(node.data);
      const uint64_t sub = Subnodes(node.subnodes);
      std::string entry;
      PutLe(entry, node.nid, id_);
      PutLe(entry, data, id_);
      PutLe(entry, sub, id_);
      PutLe(entry, node.parent, 4);
      if (!ansi_) PutLe(entry, 0, 4);
      nodeEntries.push_back(entry);
    }
    std::vector<std::string> blockEntries;
    for (const BlockEntry& block : blocks_) {
      std::string entry;
      PutLe(entry, block.bid, id_);
      PutLe(entry, block.ib, id_);
      PutLe(entry, block.cb, 2);
      PutLe(entry, 2, 2);
      if (!ansi_) PutLe(entry, 0, 4);
      blockEntries.push_back(entry);
    }
    const auto nbt = Tree(0x81, nodeEntries, ansi_ ? 16 : 32);
    const auto bbt = Tree(0x80, blockEntries, ansi_ ? 12 : 24);
    const std::string header = ansi_ ? AnsiHeader(nbt, bbt) : UnicodeHeader(nbt, bbt);
    file_.replace(0, header.size(), header);
    return file_;
  }

  using Root = std::pair<uint64_t, uint64_t>;  // a B-tree's root page: identifier, offset

  std::string AnsiHeader(Root nbt, Root bbt) const {
    std::string header = "!BDN";
    PutLe(header, 0, 4);  // partial checksum, below
    header += "SM";
    PutLe(header, 14, 2);
    PutLe(header, 19, 2);
    header += "\x01\x01";
    PutLe(header, 0, 8);
    PutLe(header, nextBid_ + 4, 4);
    PutLe(header, nextPage_, 4);
    PutLe(header, 1, 4);
    for (uint32_t type = 0; type < 32; ++type) PutLe(header, nextIndex_ + 0x400, 4);
    PutLe(header, 0, 4);
    PutLe(header, file_.size(), 4);
    PutLe(header, 0x4400, 4);
    PutLe(header, 0, 8);
    PutLe(header, nbt.first, 4);
    PutLe(header, nbt.second, 4);
    PutLe(header, bbt.first, 4);
    PutLe(header, bbt.second, 4);
    header.append(4, '\0');  // the allocation maps are not valid: none is written
    header.append(128, '\xFF');
    header.append(128, '\xFF');
    header.push_back('\x80');
    header.push_back(static_cast<char>(encoding_));
    header.append(512 - header.size(), '\0');
    const uint32_t partial = Crc(std::string_view(header).substr(8, 471));
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(partial >> (8 * i));
    return header;
  }

  std::string UnicodeHeader(Root nbt, Root bbt) const {
    const uint64_t eof = file_.size();

    std::string header = "!BDN";
    PutLe(header, 0, 4);  // partial checksum, below
    header += "SM";
    PutLe(header, 23, 2);
    PutLe(header, 19, 2);
    header += "\x01\x01";
    PutLe(header, 0, 8);
    PutLe(header, 0, 8);
    PutLe(header, nextPage_, 8);
    PutLe(header, 1, 4);
    for (uint32_t type = 0; type < 32; ++type) PutLe(header, nextIndex_ + 0x400, 4);
    PutLe(header, 0, 8);
    PutLe(header, 0, 4);
    PutLe(header, eof, 8);
    PutLe(header, 0x4400, 8);
    PutLe(header, 0, 8);
    PutLe(header, 0, 8);
    PutLe(header, nbt.first, 8);
    PutLe(header, nbt.second, 8);
    PutLe(header, bbt.first, 8);
    PutLe(header, bbt.second, 8);
    header.push_back('\0');  // the allocation maps are not valid: none is written
    header.push_back('\0');
    PutLe(header, 0, 2);
    PutLe(header, 0, 4);
    header.append(128, '\xFF');
    header.append(128, '\xFF');
    header.push_back('\x80');
    header.push_back(static_cast<char>(encoding_));
    PutLe(header, 0, 2);
    PutLe(header, nextBid_ + 4, 8);
    PutLe(header, 0, 4);  // full checksum, below
    header.append(36, '\0');
    const uint32_t partial = Crc(std::string_view(header).substr(8, 471));
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(partial >> (8 * i));
    const uint32_t full = Crc(std::string_view(header).substr(8, 516));
    for (int i = 0; i < 4; ++i) header[524 + i] = static_cast<char>(full >> (8 * i));
    return header;
  }

  const bool ansi_;
  const int id_;  // bytes of a block identifier or file offset: 4 or 8
  const PstEncoding encoding_;
  uint32_t nextIndex_ = 0x400;   // node indexes below this are the file's own
  uint32_t nextSubnode_ = 0x10;  // subnode indexes, unique in the file
  uint64_t nextBid_ = 0;
  uint64_t nextPage_ = 0x100000;
  std::vector<Node> nodes_;
  std::vector<BlockEntry> blocks_;
  std::string file_;
};

}  // namespace tessarine::testing
