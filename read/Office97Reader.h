// The reader of compound files (read/Cfb.h) and of the Office 97-2003 documents they hold, told
// by their streams rather than their names:
//  - Word (.doc): the text through the piece table (8-bit and UTF-16 pieces), the main text as
//    the document's own, then the other stories as nested files "footnotes", "header" (headers
//    and footers), "comments", "endnotes", "text boxes" and "header text boxes"; field codes
//    (HYPERLINK "mailto:...") are kept as text; embedded objects nested;
//  - Excel (.xls, BIFF8 and BIFF5): each sheet as a nested file named after it ("Sheet2"):
//    shared strings and labels of its cells, formula string results, comments and hyperlinks
//    in record order;
//  - PowerPoint (.ppt): the text atoms of every slide, note and master and the hyperlinks, in
//    the order of the stream.
// Any other compound file, and one that cannot be opened, gives its runs of printable text as
// a binary file does. Encrypted documents give nothing. Stateless: any thread may call Read.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeOffice97Reader();

}  // namespace tessarine
