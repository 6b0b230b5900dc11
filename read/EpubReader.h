// Reader of EPUB books (EPUB 2 and 3). The package file named by META-INF/container.xml gives
// the reading order (the spine); its metadata (creator, publisher, rights...) comes out as
// text, and each content document of the spine goes back, in spine order, through
// ReaderOutput::File with its name in the book ("OEBPS/chapter1.xhtml"), for the HTML reader.
// A book without a usable package file hands back its .xhtml/.html/.htm members as stored.
// Stateless: any thread may call Read, each with its own output.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeEpubReader();

}  // namespace tessarine
