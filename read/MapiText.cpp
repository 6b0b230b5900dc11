#include "read/MapiText.h"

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
