/*
 * Collects found addresses with their first place and a running count, and writes them as CSV or
 * JSON lines. A further occurrence of a held address only raises its count; a new one gets an
 * entry in index_, a slot in counts_ under that entry number and a record naming its source. Its
 * line and offset come with it (AppendAt) or later, when TextEnds has the tracker settle the
 * pending ones. SourceBegins has to come before the addresses of its source. Records must be added
 * in step with index_, since ForEachLine pairs the two by position.
 */
#include "cli/AddressReport.h"

#include <charconv>

#include "engine/Text.h"

namespace tessarine {

namespace {

// The largest uint64_t has 20 digits, so the buffer always suffices and the error needs no check.
void AppendNumber(uint64_t n, std::string& out) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

// A field as RFC 4180 has it: quoted when it holds a comma, a quote or a line break, each quote
// then doubled. Bytes pass as they are.
void AppendCsvField(std::string_view field, std::string& out) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  // For example, a"b comes out as "a""b".
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A JSON string. JSON text is UTF-8: a name that is not has each ill-formed sequence replaced
// by U+FFFD, as the engine reads such text.
void AppendJsonString(std::string_view value, std::string& out) {
  // Declared outside the if because value may point into it until the loop ends.
  std::string decoded;
  if (!IsValidUtf8(value)) {
    decoded = DecodeUtf8Lossy(value);
    value = decoded;
  }
  out += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

bool AddressReport::Contains(std::string_view address) {
  const uint32_t entry = index_.EntryOf(address);
  if (entry == 0) return false;
  ++counts_[entry];
  return true;
}

// Gives records_.size(), which is no record's index, when the address was held already; callers
// check for that before they place it.
size_t AddressReport::Add(std::string_view address) {
  // Read before Insert, while the bound is still the number that the new entry will get.
  const size_t entry = index_.EntryBound();
  if (!index_.Insert(address)) {
    // Held already (asked for without Contains): one more occurrence.
    ++counts_[index_.EntryOf(address)];
    return records_.size();
  }
  counts_.resize(index_.EntryBound());
  counts_[entry] = 1;
  // The source's name is stored at its first new address, so a source that brings none adds
  // nothing to sources_.
  if (!sourceKept_) {
    sources_.emplace_back(tracker_.source());
    sourceKept_ = true;
  }
  records_.push_back(
      {static_cast<uint32_t>(entry), static_cast<uint32_t>(sources_.size() - 1), {}});
  return records_.size() - 1;
}

void AddressReport::Append(std::string_view address) {
  const size_t record = Add(address);
  if (record < records_.size()) tracker_.Pending(address, record);
}

void AddressReport::AppendAt(std::string_view address, const AddressPlace& place) {
  const size_t record = Add(address);
  if (record < records_.size()) records_[record].place = place;
}

bool AddressReport::Merge(std::string_view address, std::string_view source,
                          const AddressPlace& place, uint64_t count) {
  // A held address keeps its first spelling, source and place; only the count is added.
  if (const uint32_t held = index_.EntryOf(address)) {
    return !__builtin_add_overflow(counts_[held], count, &counts_[held]);
  }
  const size_t entry = index_.EntryBound();
  index_.Insert(address);
  counts_.resize(index_.EntryBound());
  counts_[entry] = count;
  // The addresses of one source come one after another: the source is kept once for them.
  if (sources_.empty() || sources_.back() != source) sources_.emplace_back(source);
  records_.push_back(
      {static_cast<uint32_t>(entry), static_cast<uint32_t>(sources_.size() - 1), place});
  return true;
}

void AddressReport::SourceBegins(std::string_view source, SourceStep step) {
  tracker_.SourceBegins(source, step);
  // Makes the next new address store the new name instead of being credited to the previous
  // source.
  sourceKept_ = false;
}

void AddressReport::TextEnds(std::string_view text) {
  tracker_.TextEnds(
      text, [this](size_t record, const AddressPlace& place) { records_[record].place = place; });
}

std::string_view AddressReport::Header(ReportFormat format) {
  return format == ReportFormat::kCsv ? "address,source,line,offset,count\r\n" : "";
}

void AddressReport::Format(ReportFormat format, const Record& record, std::string_view address,
                           std::string& out) const {
  const std::string& source = sources_[record.source];
  const bool placed = record.place.line != 0;
  if (format == ReportFormat::kCsv) {
    AppendCsvField(address, out);
    out += ',';
    AppendCsvField(source, out);
    out += ',';
    if (placed) AppendNumber(record.place.line, out);
    out += ',';
    if (placed) AppendNumber(record.place.offset, out);
    out += ',';
    AppendNumber(counts_[record.entry], out);
    out += "\r\n";
    return;
  }
  out += "{\"address\":";
  AppendJsonString(address, out);
  out += ",\"source\":";
  AppendJsonString(source, out);
  out += ",\"line\":";
  if (placed) {
    AppendNumber(record.place.line, out);
  } else {
    out += "null";
  }
  out += ",\"offset\":";
  if (placed) {
    AppendNumber(record.place.offset, out);
  } else {
    out += "null";
  }
  out += ",\"count\":";
  AppendNumber(counts_[record.entry], out);
  out += "}\n";
}

}  // namespace tessarine
