// The link targets of a PDF's pages, read with qpdf from the document's objects. Apart from the
// PDF reader because it is the one part of it that needs a PDF library in the reading process
// (the pages' text comes from the page process): the command line's read module loads it only
// when a PDF with links is met (read/ReaderModule.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// The link targets of every page, by page number, one per line. Neither a page's content nor its
// text is looked at, so this costs a small part of what laying a page out for its text costs. A
// page whose objects are damaged beyond repair gives no targets, the pages around it theirs; a
// document that needs a password gives none, and so does one whose object streams would inflate
// to more than budget bytes (the pages are read all the same). Any thread.
std::vector<std::string> LinkTargetsByPage(std::string_view bytes, uint64_t budget);

}  // namespace tessarine
