// The reader of HTML, on libxml2's HTML parser (no network, no DTD, no external entity): the
// document's text with character references decoded, inline elements joined and blocks on lines
// of their own, then the values of its attributes, with mailto: targets percent-decoded. Mail
// uses it for its HTML parts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeHtmlReader();

// Reads HTML whose encoding is known (a mail part converted to UTF-8); "" lets the document
// say (byte-order mark, meta charset) and takes UTF-8 when it does not.
void ReadHtml(std::string_view bytes, const char* encoding, ReaderOutput& out);

}  // namespace tessarine
