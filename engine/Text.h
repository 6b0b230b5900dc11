// Text helpers of the engine: the trimming rule, UTF-8 validation and decoding, UTF-16
// conversion and line splitting. Pure functions on UTF-8 byte strings; any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// Removes every leading and trailing character whose code is U+0020 or below. Those characters
// are single bytes in UTF-8, so trimming bytes is trimming characters.
std::string_view Trim(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Decodes UTF-8 with replacement: each maximal ill-formed subpart becomes U+FFFD, every
// well-formed character is kept. Decoding resynchronises at every byte that is not a
// continuation byte, so any ASCII byte or complete character in the input survives as itself.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Converts UTF-16 code units to UTF-8; an odd last byte is ignored, an unpaired surrogate
// becomes U+FFFD, and the text ends at the first U+0000.
std::string Utf16ToUtf8UpToNul(std::string_view bytes, bool bigEndian);

// Splits at CR LF, a lone CR or a lone LF; a line end at the very end adds no empty line and an
// empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Lower-cases A-Z and nothing else.
std::string AsciiLower(std::string_view text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the percent escapes of a URL or a part of one; a "%" not followed by two hex digits
// stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace tessarine
