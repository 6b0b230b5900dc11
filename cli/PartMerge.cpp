#include "cli/PartMerge.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "engine/Text.h"

namespace tessarine {

namespace {

// The CSV header that tessarine-cli writes, without its line end.
constexpr std::string_view kCsvHeader = "address,source,line,offset,count";

std::string_view FormatName(PartFormat format) {
  switch (format) {
    case PartFormat::kCsv:
      return "CSV";
    case PartFormat::kJsonl:
      return "JSON lines";
    case PartFormat::kText:
      break;
  }
  return "text";
}

// What another format's part looks like on its first line, to name it in the complaint.
std::string_view GuessFormat(std::string_view firstLine) {
  if (firstLine == kCsvHeader || firstLine == std::string(kCsvHeader) + "\r") return "CSV";
  if (firstLine.substr(0, 1) == "{") return "JSON lines";
  return {};
}

// A whole number as the writer writes it: decimal digits, no sign, no leading zero.
bool ParseNumber(std::string_view text, uint64_t& n) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), n);
  return status == std::errc() && end == text.data() + text.size();
}

// An address as the text output lists it: one found address, which has an "@" and none of the
// blanks, controls, commas, quotes or braces that a CSV or JSON line has.
bool LooksLikeAddress(std::string_view line) {
  if (line.find('@') == std::string_view::npos) return false;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == ',' || c == '"' || c == '{' || c == '}') {
      return false;
    }
  }
  return true;
}

// Splits a CSV record (its line end taken off) into exactly five RFC 4180 fields, as the writer
// writes them: a field is quoted, with its quotes doubled, or holds no quote, comma or line
// break at all.
bool SplitCsvRecord(std::string_view record, std::string (&fields)[5]) {
  size_t i = 0;
  const size_t n = record.size();
  for (size_t f = 0; f < 5; ++f) {
    std::string& field = fields[f];
    field.clear();
    if (i < n && record[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (record[i] == '"') {
          if (i + 1 < n && record[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += record[i++];
      }
    } else {
      const size_t end = std::min(record.find(',', i), n);
      const std::string_view plain = record.substr(i, end - i);
      if (plain.find_first_of("\"\r\n") != std::string_view::npos) return false;
      field.assign(plain);
      i = end;
    }
    if (f < 4) {
      if (i >= n || record[i] != ',') return false;
      ++i;
    }
  }
  return i == n;
}

// Four hexadecimal digits of a \u escape.
bool ParseHex4(std::string_view text, size_t at, char32_t& unit) {
  if (at + 4 > text.size()) return false;
  unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unit <<= 4;
    if (c >= '0' && c <= '9') {
      unit |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      unit |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      unit |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// A JSON string at text[at] (its opening quote), decoded into out; at moves past its closing
// quote. Every escape of JSON is taken, surrogate pairs joined; the result must be UTF-8.
bool ParseJsonString(std::string_view text, size_t& at, std::string& out) {
  out.clear();
  if (at >= text.size() || text[at] != '"') return false;
  ++at;
  for (;;) {
    if (at >= text.size()) return false;
    const char c = text[at];
    if (c == '"') break;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    if (++at >= text.size()) return false;
    const char e = text[at++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t unit = 0;
        if (!ParseHex4(text, at, unit)) return false;
        at += 4;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          char32_t low = 0;
          if (text.substr(at, 2) != "\\u" || !ParseHex4(text, at + 2, low) || low < 0xDC00 ||
              low > 0xDFFF) {
            return false;
          }
          at += 6;
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        break;
      }
      default:
        return false;
    }
  }
  ++at;
  return IsValidUtf8(out);
}

// `key` (as written, with its quotes and colon) at text[at]; at moves past it.
bool Expect(std::string_view text, size_t& at, std::string_view key) {
  if (text.substr(at, key.size()) != key) return false;
  at += key.size();
  return true;
}

// A number or null at text[at], up to the next "," or "}"; null gives 0 and placed false.
bool ParseJsonNumber(std::string_view text, size_t& at, uint64_t& n, bool* placed) {
  const size_t end = std::min(text.find_first_of(",}", at), text.size());
  const std::string_view value = text.substr(at, end - at);
  at = end;
  if (placed && value == "null") {
    *placed = false;
    n = 0;
    return true;
  }
  if (placed) *placed = true;
  return ParseNumber(value, n);
}

}  // namespace

PartMerger::PartMerger(PartFormat format, AddressList& list, AddressReport& report)
    : format_(format), list_(list), report_(report) {}

bool PartMerger::Fail(std::string what) {
  problem_.line = format_ == PartFormat::kCsv && !record_.empty() ? recordLine_ : line_;
  problem_.what = std::move(what);
  problem_.status = 2;
  return false;
}

bool PartMerger::Merge(const PartRead& read) {
  line_ = 0;
  record_.clear();
  problem_ = {};
  std::string pending;  // a line not yet ended, carried over from the last read
  if (buffer_.empty()) buffer_.resize(size_t(64) << 10);
  for (;;) {
    const ssize_t got = read(buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      problem_ = {0, std::string("cannot be read: ") + std::strerror(errno), 1};
      return false;
    }
    if (got == 0) break;
    std::string_view chunk(buffer_.data(), static_cast<size_t>(got));
    for (size_t lf = chunk.find('\n'); lf != std::string_view::npos; lf = chunk.find('\n')) {
      ++line_;
      bool merged;
      if (pending.empty()) {
        merged = MergeLine(chunk.substr(0, lf));
      } else {
        pending.append(chunk.substr(0, lf));
        merged = MergeLine(pending);
        pending.clear();
      }
      if (!merged) return false;
      chunk.remove_prefix(lf + 1);
    }
    pending.append(chunk);
  }
  if (!pending.empty()) {
    ++line_;
    return Fail("the part ends inside this line: it was cut short");
  }
  if (!record_.empty()) return Fail("the part ends inside this record: it was cut short");
  if (line_ == 0 && format_ == PartFormat::kCsv) {
    return Fail("empty: a CSV part starts with its header line");
  }
  return true;
}

bool PartMerger::MergeLine(std::string_view line) {
  if (line_ == 1) {
    const std::string_view other = GuessFormat(line);
    const bool header = format_ == PartFormat::kCsv && line == std::string(kCsvHeader) + "\r";
    if (!header && format_ == PartFormat::kCsv) {
      if (!other.empty() && other != "CSV") {
        return Fail("a " + std::string(other) + " part, not CSV");
      }
      return Fail("not the CSV header line \"" + std::string(kCsvHeader) + "\" with CR LF");
    }
    if (header) return true;
    if (!other.empty() && other != FormatName(format_)) {
      return Fail("a " + std::string(other) + " part, not " + std::string(FormatName(format_)));
    }
  }
  switch (format_) {
    case PartFormat::kCsv: {
      if (record_.empty()) recordLine_ = line_;
      record_.append(line);
      // An odd number of quotes so far: a quoted field goes on past this line break.
      if (std::count(record_.begin(), record_.end(), '"') % 2 != 0) {
        record_ += '\n';
        return true;
      }
      const bool merged = MergeCsvRecord(record_);
      if (merged) record_.clear();
      return merged;
    }
    case PartFormat::kJsonl:
      return MergeJsonLine(line);
    case PartFormat::kText:
      break;
  }
  return MergeTextLine(line);
}

bool PartMerger::MergeTextLine(std::string_view line) {
  if (!LooksLikeAddress(line)) return Fail("not an address");
  if (!list_.Contains(line)) list_.Append(line);
  return true;
}

bool PartMerger::MergeCsvRecord(std::string_view record) {
  if (record.empty() || record.back() != '\r') {
    return Fail("a record that does not end in CR LF");
  }
  record.remove_suffix(1);
  if (!SplitCsvRecord(record, fields_)) {
    return Fail("not a CSV record of five fields as tessarine-cli writes them");
  }
  if (!LooksLikeAddress(fields_[0])) return Fail("the address field holds no address");
  AddressPlace place;
  const bool placed = !fields_[2].empty() || !fields_[3].empty();
  if (placed && (!ParseNumber(fields_[2], place.line) || place.line == 0 ||
                 !ParseNumber(fields_[3], place.offset))) {
    return Fail("line and offset must be whole numbers (line from 1), or both empty");
  }
  uint64_t count = 0;
  if (!ParseNumber(fields_[4], count) || count == 0) {
    return Fail("count must be a whole number from 1");
  }
  if (!report_.Merge(fields_[0], fields_[1], place, count)) {
    return Fail("the counts of this address add up past the largest count");
  }
  return true;
}

bool PartMerger::MergeJsonLine(std::string_view line) {
  std::string& address = fields_[0];
  std::string& source = fields_[1];
  size_t at = 0;
  AddressPlace place;
  bool linePlaced = false, offsetPlaced = false;
  uint64_t count = 0;
  const bool ok =
      Expect(line, at, "{\"address\":") && ParseJsonString(line, at, address) &&
      Expect(line, at, ",\"source\":") && ParseJsonString(line, at, source) &&
      Expect(line, at, ",\"line\":") && ParseJsonNumber(line, at, place.line, &linePlaced) &&
      Expect(line, at, ",\"offset\":") && ParseJsonNumber(line, at, place.offset, &offsetPlaced) &&
      Expect(line, at, ",\"count\":") && ParseJsonNumber(line, at, count, nullptr) &&
      Expect(line, at, "}") && at == line.size();
  if (!ok) return Fail("not a JSON line as tessarine-cli writes them");
  if (!LooksLikeAddress(address)) return Fail("the address holds no address");
  if (linePlaced != offsetPlaced || (linePlaced && place.line == 0)) {
    return Fail("line and offset must be whole numbers (line from 1), or both null");
  }
  if (count == 0) return Fail("count must be a whole number from 1");
  if (!report_.Merge(address, source, place, count)) {
    return Fail("the counts of this address add up past the largest count");
  }
  return true;
}

}  // namespace tessarine
