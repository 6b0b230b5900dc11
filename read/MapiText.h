// The text of an Outlook item's properties (MAPI), as TNEF and .msg files hold them: every
// string property (names, addresses, subject, transport headers, a contact's e-mail fields) as
// a line of text, 8-bit strings in the item's code page and UTF-16 ones converted; the plain
// body as a text of its own, the HTML body read as HTML and the compressed RTF body decoded and
// read as RTF. Short lines are gathered and handed over together, before each body, so the
// order is the item's. One per item being read; the caller's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

// Property types and the identifiers that readers of Outlook items look at themselves.
namespace mapi {
inline constexpr uint16_t kTypeShort = 0x0002;
inline constexpr uint16_t kTypeLong = 0x0003;
inline constexpr uint16_t kTypeObject = 0x000D;
inline constexpr uint16_t kTypeString8 = 0x001E;
inline constexpr uint16_t kTypeUnicode = 0x001F;
inline constexpr uint16_t kTypeBinary = 0x0102;
inline constexpr uint16_t kMultiValued = 0x1000;

inline constexpr uint16_t kBody = 0x1000;
inline constexpr uint16_t kRtfCompressed = 0x1009;
inline constexpr uint16_t kHtml = 0x1013;
inline constexpr uint16_t kTransportHeaders = 0x007D;
inline constexpr uint16_t kDisplayName = 0x3001;
inline constexpr uint16_t kAttachData = 0x3701;
inline constexpr uint16_t kAttachFilename = 0x3704;
inline constexpr uint16_t kAttachMethod = 0x3705;
inline constexpr uint16_t kAttachLongFilename = 0x3707;
inline constexpr uint16_t kInternetCodePage = 0x3FDE;
inline constexpr uint16_t kMessageCodePage = 0x3FFD;
}  // namespace mapi

class MapiText {
 public:
  MapiText(ReaderOutput& out, unsigned codePage) : out_(out), codePage_(codePage) {}
  ~MapiText() { Flush(); }
  MapiText(const MapiText&) = delete;
  MapiText& operator=(const MapiText&) = delete;

  // The code page of the item's 8-bit strings (1252 until told).
  void SetCodePage(unsigned codePage) { codePage_ = codePage; }
  unsigned CodePage() const { return codePage_; }

  // One value of a property: id is the property's identifier, type its type without the
  // multi-value flag. Values of other types than strings and the bodies give nothing.
  void Property(uint16_t id, uint16_t type, std::string_view value);

  // A one-off entry (an address written into an entry identifier, as a distribution list keeps
  // its members): its display name and address as lines. Other binary values give nothing.
  void OneOffEntry(std::string_view value);

  // A string of the item in its code page (TNEF's own attributes), as a line.
  void String8(std::string_view bytes);

  // Hands over the lines gathered so far.
  void Flush();

  // The value of a string property as UTF-8.
  std::string StringValue(uint16_t type, std::string_view value) const;

 private:
  void Line(std::string_view utf8);

  ReaderOutput& out_;
  unsigned codePage_;
  std::string lines_;
};

}  // namespace tessarine
