// Conversion of 8-bit text in a named charset or a Windows code page number to UTF-8, for the
// readers whose formats say which one their bytes are in (RTF's \ansicpg, the code page of an
// Outlook message, the CHARSET of a vCard value). Pure functions on byte strings; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// The bytes in the named charset as UTF-8. A byte sequence that is not valid in the charset
// becomes U+FFFD and conversion goes on after it; a charset the system does not know (or "")
// gives the bytes decoded as UTF-8 with replacement, which keeps every ASCII byte.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// The same for a Windows code page number (1252, 932, 65001...).
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage);

// The charset name of a Windows code page, as iconv knows it ("" for UTF-8 and for none).
std::string CodePageCharset(unsigned codePage);

}  // namespace tessarine
