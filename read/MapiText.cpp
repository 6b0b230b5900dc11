#include "read/MapiText.h"

#include <algorithm>

#include "engine/Text.h"
#include "read/CodePage.h"
#include "read/HtmlReader.h"
#include "read/RtfReader.h"

namespace tessarine {

std::string MapiText::StringValue(uint16_t type, std::string_view value) const {
  if (type == mapi::kTypeUnicode) return Utf16ToUtf8UpToNul(value, false);
  return CodePageToUtf8(value.substr(0, value.find('\0')), codePage_);
}

void MapiText::Line(std::string_view utf8) {
  if (Trim(utf8).empty()) return;
  lines_.append(utf8);
  lines_.push_back('\n');
  // Many short lines go out as one text, a long one as soon as it is there.
  if (lines_.size() >= (size_t(64) << 10)) Flush();
}

void MapiText::OneOffEntry(std::string_view value) {
  // Four bytes of flags, the one-off provider's identifier, a version and the entry's flags,
  // then three strings: display name, address type, address.
  static constexpr std::string_view kOneOffProvider{
      "\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02", 16};
  constexpr size_t kStrings = 24;
  if (value.size() <= kStrings || value.substr(4, 16) != kOneOffProvider) return;
  const unsigned flags =
      static_cast<unsigned char>(value[22]) << 8 | static_cast<unsigned char>(value[23]);
  // The Unicode flag is the entry's top bit; writers disagree on the two bytes' order.
  const bool unicode = (flags & 0x8000) != 0 || (flags & 0x0080) != 0;
  std::string_view rest = value.substr(kStrings);
  for (int field = 0; field < 3 && !rest.empty(); ++field) {
    size_t end = 0;
    if (unicode) {
      while (end + 1 < rest.size() && (rest[end] != '\0' || rest[end + 1] != '\0')) end += 2;
    } else {
      end = std::min(rest.find('\0'), rest.size());
    }
    const std::string_view string = rest.substr(0, end);
    if (field != 1) Line(StringValue(unicode ? mapi::kTypeUnicode : mapi::kTypeString8, string));
    rest.remove_prefix(std::min(rest.size(), end + (unicode ? 2 : 1)));
  }
}

void MapiText::String8(std::string_view bytes) {
  Line(StringValue(mapi::kTypeString8, bytes));
}

void MapiText::Flush() {
  if (!lines_.empty()) out_.Text(lines_);
  lines_.clear();
}

void MapiText::Property(uint16_t id, uint16_t type, std::string_view value) {
  const bool string = type == mapi::kTypeString8 || type == mapi::kTypeUnicode;
  const bool body = id == mapi::kHtml || id == mapi::kRtfCompressed || id == mapi::kBody ||
                    id == mapi::kTransportHeaders;
  if (body && !lines_.empty()) {
    // The lines before a body are a part of their own: a stop may come after them.
    Flush();
    if (out_.Stopped()) return;
  }
  if (id == mapi::kHtml && (string || type == mapi::kTypeBinary)) {
    Flush();
    if (type == mapi::kTypeBinary) {
      // Outlook writes the page's charset into the page.
      ReadHtml(value, "", out_);
    } else {
      ReadHtml(StringValue(type, value), "UTF-8", out_);
    }
    return;
  }
  if (id == mapi::kRtfCompressed && type == mapi::kTypeBinary) {
    Flush();
    ReadRtf(DecompressRtf(value, out_.Room(), [this] { return out_.Stopped(); }), out_);
    return;
  }
  if (!string) return;
  if (id == mapi::kBody || id == mapi::kTransportHeaders) {
    Flush();
    const std::string text = StringValue(type, value);
    if (!Trim(text).empty()) out_.Text(text);
    return;
  }
  Line(StringValue(type, value));
}

}  // namespace tessarine
