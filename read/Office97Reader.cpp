#include "read/Office97Reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Text.h"
#include "read/BinaryReader.h"
#include "read/Cfb.h"

namespace tessarine {

namespace {

uint16_t U16(std::string_view b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// Windows-1252's characters for 0x80-0x9F; the rest is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t FromCp1252(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
}

// Appends one character of a document's text, its controls made into what separates text:
// paragraph, cell and page ends into line breaks, field marks and object anchors into blanks.
void AppendDocumentChar(std::string& out, char32_t c) {
  switch (c) {
    case 0x0D:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x0A:
      out += '\n';
      return;
    case 0x07:
    case 0x09:
      out += '\t';
      return;
    case 0x1E:
      out += '-';
      return;
    case 0x1F:
      return;  // an optional hyphen, not shown
    default:
      break;
  }
  if (c < 0x20) {
    out += ' ';
    return;
  }
  AppendUtf8(out, c);
}

// UTF-16 code units to UTF-8, with a document's controls made into separators.
std::string DocumentText(const std::u16string& units, size_t from, size_t to) {
  std::string out;
  out.reserve(to - from);
  for (size_t i = from; i < to; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < to && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendDocumentChar(out, c);
  }
  return out;
}

// 8-bit (Windows-1252) or UTF-16 little-endian characters of a record, as UTF-16.
void AppendChars(std::u16string& out, std::string_view bytes, bool wide) {
  if (wide) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += static_cast<char16_t>(U16(bytes, i));
  } else {
    for (const char c : bytes) out += FromCp1252(static_cast<unsigned char>(c));
  }
}

std::string Utf8(const std::u16string& units) {
  return DocumentText(units, 0, units.size());
}

// The part of a compound file that one document occupies: the root, or an embedded object's
// storage ("ObjectPool/_1234").
struct Storage {
  const CompoundFile& file;
  std::string prefix;  // "" or "ObjectPool/_1234/"

  std::optional<size_t> Find(std::string_view name) const {
    return file.Find(prefix + std::string(name));
  }
  std::string Read(std::string_view name, size_t limit) const {
    const auto index = Find(name);
    return index ? file.Read(*index, limit) : std::string();
  }
};

bool ReadStorage(const Storage& storage, ReaderOutput& out, int depth);

// ---- Word --------------------------------------------------------------------------------

void ReadWord(const Storage& storage, ReaderOutput& out, int depth) {
  const std::string word = storage.Read("WordDocument", out.Room());
  if (U16(word, 0) != 0xA5EC) return;
  const uint16_t flags = U16(word, 0x0A);
  // Encrypted or obfuscated: nothing of the text can be read without the password.
  if (flags & 0x0100 || flags & 0x8000) return;
  const std::string table = storage.Read(flags & 0x0200 ? "1Table" : "0Table", out.Room());

  const size_t csw = U16(word, 0x20);
  const size_t lwAt = 0x22 + csw * 2 + 2;
  const size_t cslw = U16(word, lwAt - 2);
  auto ccp = [&](size_t i) -> uint64_t { return i < cslw ? U32(word, lwAt + 4 * i) : 0; };
  const size_t fcLcbAt = lwAt + cslw * 4 + 2;
  const size_t fcLcbCount = U16(word, fcLcbAt - 2);
  if (fcLcbCount <= 33) return;
  const uint32_t fcClx = U32(word, fcLcbAt + 33 * 8);
  const uint32_t lcbClx = U32(word, fcLcbAt + 33 * 8 + 4);
  if (fcClx >= table.size()) return;
  const std::string_view clx =
      std::string_view(table).substr(fcClx, std::min<size_t>(lcbClx, table.size() - fcClx));

  // The piece table, after any property modifiers that come before it.
  std::string_view plc;
  for (size_t at = 0; at < clx.size();) {
    if (clx[at] == 0x01) {
      at += 3 + U16(clx, at + 1);
    } else if (clx[at] == 0x02) {
      const uint32_t lcb = U32(clx, at + 1);
      plc = clx.substr(std::min(clx.size(), at + 5), lcb);
      break;
    } else {
      return;
    }
  }
  const size_t pieces = plc.size() >= 4 ? (plc.size() - 4) / 12 : 0;
  // One UTF-16 unit per character position; no more than the stream could hold.
  std::u16string text;
  const size_t most = word.size();
  for (size_t i = 0; i < pieces && text.size() < most; ++i) {
    const uint32_t cpStart = U32(plc, 4 * i);
    const uint32_t cpEnd = U32(plc, 4 * (i + 1));
    if (cpEnd <= cpStart) continue;
    const size_t length = std::min<size_t>(cpEnd - cpStart, most - text.size());
    const uint32_t fcValue = U32(plc, 4 * (pieces + 1) + 8 * i + 2);
    const bool compressed = fcValue & 0x40000000;
    const size_t fc = compressed ? (fcValue & 0x3FFFFFFF) / 2 : fcValue & 0x3FFFFFFF;
    if (fc >= word.size()) continue;
    const std::string_view bytes =
        std::string_view(word).substr(fc, compressed ? length : 2 * length);
    // A piece stands at its position; the text before it is whatever pieces gave.
    if (text.size() < cpStart && cpStart < most) text.resize(cpStart, u' ');
    if (text.size() > cpStart) text.resize(cpStart);
    AppendChars(text, bytes, !compressed);
  }

  // The stories, one after the other in the text: the main text, then the others.
  static constexpr std::pair<size_t, std::string_view> kStories[] = {
      {3, ""},         {4, "footnotes"}, {5, "header"},     {6, ""},
      {7, "comments"}, {8, "endnotes"},  {9, "text boxes"}, {10, "header text boxes"}};
  uint64_t from = 0;
  for (const auto& [index, name] : kStories) {
    const uint64_t to = std::min<uint64_t>(from + ccp(index), text.size());
    if (from < to && (index == 3 || !name.empty())) {
      const std::string story =
          DocumentText(text, static_cast<size_t>(from), static_cast<size_t>(to));
      if (index == 3) {
        out.Text(story);
      } else if (Trim(story).size() > 0 && story.size() <= out.Room() && !out.File(name, story)) {
        return;
      }
    }
    from = to;
    if (out.Stopped()) return;
  }

  // Embedded objects, each in a storage of its own under ObjectPool.
  const auto pool = storage.Find("ObjectPool");
  if (!pool) return;
  for (size_t object : storage.file.Children(*pool)) {
    if (out.Stopped()) return;
    if (!storage.file.Entries()[object].storage) continue;
    ReadStorage({storage.file, storage.file.Entries()[object].path + "/"}, out, depth + 1);
  }
}

// ---- Excel -------------------------------------------------------------------------------

// The records of a BIFF stream, with the CONTINUE records that follow each.
struct Biff {
  std::string_view stream;
  size_t at = 0;

  struct Record {
    size_t offset;
    uint16_t type;
    std::string_view data;
    std::vector<std::string_view> continues;
  };

  bool Next(Record& record) {
    if (at + 4 > stream.size()) return false;
    record.offset = at;
    record.type = U16(stream, at);
    const size_t length = U16(stream, at + 2);
    record.data = stream.substr(at + 4, length);
    at = std::min(stream.size(), at + 4 + length);
    record.continues.clear();
    while (at + 4 <= stream.size() && U16(stream, at) == 0x003C) {
      record.continues.push_back(stream.substr(at + 4, U16(stream, at + 2)));
      at = std::min(stream.size(), at + 4 + U16(stream, at + 2));
    }
    return true;
  }
};

// Reads BIFF8 strings that may run on into CONTINUE records, where the rest of a string's
// characters start again with a byte that says whether they are 8-bit or UTF-16.
class BiffStrings {
 public:
  explicit BiffStrings(const Biff::Record& record) : record_(record), piece_(record.data) {}

  bool AtEnd() const { return at_ >= piece_.size() && next_ >= record_.continues.size(); }

  // One XLUnicodeRichExtendedString (SST) or, with rich false, an XLUnicodeString.
  std::optional<std::u16string> String(bool counted16 = true) {
    if (!Ensure(counted16 ? 3 : 2)) return std::nullopt;
    size_t chars = counted16 ? U16(piece_, at_) : static_cast<unsigned char>(piece_[at_]);
    at_ += counted16 ? 2 : 1;
    const unsigned char options = static_cast<unsigned char>(piece_[at_++]);
    bool wide = options & 0x01;
    size_t runs = 0, ext = 0;
    if (options & 0x08) {
      if (!Ensure(2)) return std::nullopt;
      runs = U16(piece_, at_);
      at_ += 2;
    }
    if (options & 0x04) {
      if (!Ensure(4)) return std::nullopt;
      ext = U32(piece_, at_);
      at_ += 4;
    }
    std::u16string text;
    while (chars > 0) {
      if (at_ >= piece_.size()) {
        // The characters go on in the next CONTINUE, after a byte of options of their own.
        if (next_ >= record_.continues.size()) return text;
        piece_ = record_.continues[next_++];
        at_ = 0;
        if (piece_.empty()) continue;
        wide = static_cast<unsigned char>(piece_[at_++]) & 0x01;
        continue;
      }
      const size_t width = wide ? 2 : 1;
      const size_t here = std::min(chars, (piece_.size() - at_) / width);
      if (here == 0) {
        at_ = piece_.size();
        continue;
      }
      AppendChars(text, piece_.substr(at_, here * width), wide);
      at_ += here * width;
      chars -= here;
    }
    Skip(runs * 4 + ext);
    return text;
  }

 private:
  bool Ensure(size_t bytes) {
    while (at_ >= piece_.size() && next_ < record_.continues.size()) {
      piece_ = record_.continues[next_++];
      at_ = 0;
    }
    return at_ + bytes <= piece_.size();
  }
  void Skip(size_t bytes) {
    while (bytes > 0) {
      if (at_ >= piece_.size()) {
        if (next_ >= record_.continues.size()) return;
        piece_ = record_.continues[next_++];
        at_ = 0;
        continue;
      }
      const size_t here = std::min(bytes, piece_.size() - at_);
      at_ += here;
      bytes -= here;
    }
  }

  const Biff::Record& record_;
  std::string_view piece_;
  size_t at_ = 0;
  size_t next_ = 0;
};

void ReadExcel(const Storage& storage, ReaderOutput& out) {
  std::string stream = storage.Read("Workbook", out.Room());
  if (stream.empty()) stream = storage.Read("Book", out.Room());
  Biff biff{stream};
  Biff::Record record;
  bool biff8 = true;
  std::vector<std::u16string> shared;
  std::vector<std::pair<size_t, std::string>> sheetNames;  // (offset of its BOF, name)
  std::string sheetName;
  std::string sheet;
  size_t sheets = 0;
  bool inSheet = false;
  auto flush = [&]() -> bool {
    if (inSheet && !Trim(sheet).empty() && sheet.size() <= out.Room()) {
      const std::string name = sheetName.empty() ? "Sheet" + std::to_string(sheets) : sheetName;
      if (!out.File(name, sheet)) return false;
    }
    sheet.clear();
    return !out.Stopped();
  };
  auto cell = [&](const std::u16string& text) {
    if (text.empty()) return;
    if (!sheet.empty()) sheet += '\n';
    sheet += Utf8(text);
  };
  size_t records = 0;
  while (biff.Next(record)) {
    if (++records % 4096 == 0 && out.Stopped()) return;
    const std::string_view d = record.data;
    switch (record.type) {
      case 0x0809:  // BOF: a new substream
        if (!flush()) return;
        biff8 = U16(d, 0) >= 0x0600;
        inSheet = U16(d, 2) != 0x0005;
        if (inSheet) {
          ++sheets;
          sheetName.clear();
          for (const auto& [offset, name] : sheetNames) {
            if (offset == record.offset) sheetName = name;
          }
        }
        break;
      case 0x002F:  // FILEPASS: the rest is encrypted
        return;
      case 0x0085: {  // BOUNDSHEET: a sheet's name and where it starts
        std::u16string name;
        if (biff8) {
          Biff::Record rest = record;
          rest.data = d.substr(std::min<size_t>(d.size(), 6));
          BiffStrings strings(rest);
          name = strings.String(false).value_or(u"");
        } else if (d.size() > 6) {
          AppendChars(name, d.substr(7, static_cast<unsigned char>(d[6])), false);
        }
        sheetNames.emplace_back(U32(d, 0), Utf8(name));
        break;
      }
      case 0x00FC: {  // SST
        if (record.data.size() < 8) break;
        Biff::Record rest = record;
        rest.data = record.data.substr(8);
        BiffStrings items(rest);
        const size_t unique = U32(d, 4);
        while (shared.size() < unique && !items.AtEnd()) {
          auto item = items.String();
          if (!item) break;
          shared.push_back(std::move(*item));
        }
        break;
      }
      case 0x00FD:  // LABELSST
        if (U32(d, 6) < shared.size()) cell(shared[U32(d, 6)]);
        break;
      case 0x0204:    // LABEL
      case 0x00D6:    // RSTRING
      case 0x0207: {  // STRING: a formula's string result
        Biff::Record rest = record;
        const size_t skip = record.type == 0x0207 ? 0 : 6;
        rest.data = d.substr(std::min(d.size(), skip));
        if (biff8) {
          BiffStrings strings(rest);
          cell(strings.String().value_or(u""));
        } else {
          std::u16string text;
          AppendChars(text, rest.data.substr(2, U16(rest.data, 0)), false);
          cell(text);
        }
        break;
      }
      case 0x01B6: {  // TXO: a comment's text, in the CONTINUE records after it
        if (record.continues.empty()) break;
        std::u16string text;
        const std::string_view first = record.continues[0];
        if (!first.empty()) AppendChars(text, first.substr(1), first[0] & 0x01);
        cell(text);
        break;
      }
      case 0x01B8: {  // HLINK: the target and description, UTF-16 among binary fields
        PrintableRuns runs;
        std::string found;
        const PrintableRuns::Emit keep = [&](std::string_view t) {
          found += t;
          found += '\n';
          return true;
        };
        runs.Feed(d, keep);
        runs.Finish(keep);
        if (!found.empty()) {
          if (!sheet.empty()) sheet += '\n';
          sheet += found;
        }
        break;
      }
      default:
        break;
    }
  }
  flush();
}

// ---- PowerPoint --------------------------------------------------------------------------

void ReadPowerPoint(const Storage& storage, ReaderOutput& out) {
  const std::string stream = storage.Read("PowerPoint Document", out.Room());
  std::string batch;
  size_t records = 0;
  // Containers are entered (their children follow their header); atoms are stepped over.
  for (size_t at = 0; at + 8 <= stream.size();) {
    if (++records % 4096 == 0 && out.Stopped()) return;
    const uint16_t version = U16(stream, at) & 0x0F;
    const uint16_t type = U16(stream, at + 2);
    const size_t length = U32(stream, at + 4);
    const std::string_view data =
        std::string_view(stream).substr(at + 8, std::min(length, stream.size() - at - 8));
    if (version == 0x0F) {
      at += 8;
      continue;
    }
    std::u16string text;
    if (type == 0x0FA0 || type == 0x0FBA) {  // TextCharsAtom, CString (hyperlinks among them)
      AppendChars(text, data, true);
    } else if (type == 0x0FA8) {  // TextBytesAtom
      AppendChars(text, data, false);
    }
    if (!text.empty()) {
      batch += Utf8(text);
      batch += '\n';
      if (batch.size() >= (size_t(64) << 10)) {
        out.Text(batch);
        batch.clear();
      }
    }
    at += 8 + data.size();
  }
  if (!batch.empty()) out.Text(batch);
}

// ---- Dispatch ----------------------------------------------------------------------------

// Reads the document a storage holds; false when it holds none of the three kinds.
bool ReadStorage(const Storage& storage, ReaderOutput& out, int depth) {
  // An object embedded in an object embedded in...: the nesting of files has its bound, and so
  // has this one.
  if (depth > 8) return true;
  if (storage.Find("WordDocument")) {
    ReadWord(storage, out, depth);
    return true;
  }
  if (storage.Find("Workbook") || storage.Find("Book")) {
    ReadExcel(storage, out);
    return true;
  }
  if (storage.Find("PowerPoint Document")) {
    ReadPowerPoint(storage, out);
    return true;
  }
  if (storage.prefix.empty()) return false;
  // An embedded object of another kind: its streams as files. An embedded file ("Ole10Native")
  // carries a header before its bytes: its size first, the bytes at its end.
  for (size_t child : storage.file.Children(
           *storage.file.Find(storage.prefix.substr(0, storage.prefix.size() - 1)))) {
    const CompoundFile::Entry& entry = storage.file.Entries()[child];
    if (entry.storage || entry.size > out.Room()) continue;
    std::string bytes = storage.file.Read(child, out.Room());
    if (entry.name == "\x01Ole10Native" && bytes.size() > 4) {
      // Label, path, a reserved word and a temporary path; then the size and the bytes.
      size_t at = 6;
      bool whole = true;
      for (int z = 0; z < 2 && whole; ++z) {
        const size_t nul = bytes.find('\0', at);
        whole = nul != std::string::npos;
        at = nul + 1;
      }
      if (whole) {
        at += 4;
        at += 4 + size_t(U32(bytes, at));
        const size_t dataLength = U32(bytes, at);
        if (at + 4 <= bytes.size() && dataLength <= bytes.size() - at - 4) {
          bytes = bytes.substr(at + 4, dataLength);
        }
      }
    }
    if (entry.name ==
            "\x01"
            "CompObj" ||
        entry.name == "\x01Ole" || entry.name == "\x03ObjInfo" ||
        entry.name ==
            "\x03"
            "EPRINT") {
      continue;
    }
    if (!bytes.empty() && !out.File(entry.path, bytes)) return true;
  }
  return true;
}

class Office97Reader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    const auto file = CompoundFile::Open(bytes);
    if (file && ReadStorage({*file, ""}, out, 0)) return;
    // Some other compound file (a thumbnail cache, an installer), or a damaged one: what a
    // binary file gives.
    binary_->Read(bytes, out);
  }

 private:
  const std::unique_ptr<Reader> binary_ = MakeBinaryReader();
};

}  // namespace

std::unique_ptr<Reader> MakeOffice97Reader() {
  return std::make_unique<Office97Reader>();
}

}  // namespace tessarine
