// The reader of RTF, with a tokenizer of our own: the document's text with "\'hh" bytes in its
// code page (\ansicpg, and the \fcharset of the font in use), \u characters with their \uc
// fallback skipped, destinations that hold no text (\*, font and colour tables, style sheets,
// pictures, object data, \bin data) skipped, and the targets of HYPERLINK fields (mailto:
// percent-decoded). Hostile input costs bounded work: deep nesting, a huge \bin and
// unterminated groups give what was read. Outlook's bodies use it, after DecompressRtf.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeRtfReader();

// Reads RTF and hands its texts to out.
void ReadRtf(std::string_view bytes, ReaderOutput& out);

// Undoes the compression of an Outlook RTF body (MS-OXRTFCP: "LZFu", or "MELA" stored as it
// is). Gives at most limit bytes; a damaged stream gives what was decoded before the damage,
// and bytes that are not such a stream give "". stopped, when given, is asked after each MiB
// decoded; true ends the decoding there.
std::string DecompressRtf(std::string_view bytes, size_t limit,
                          const std::function<bool()>& stopped = {});

}  // namespace tessarine
