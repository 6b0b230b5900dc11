// Readers of archives and compressed files, on libarchive: every regular member of a ZIP, TAR,
// 7z, RAR (4 and 5), CAB, ISO 9660 image, CPIO, LHA, XAR, ar archive or WARC (compressed or not)
// is handed back as a file, in archive order; a lone gzip, bzip2, xz or
// zstd stream gives its content as one file without a name. Members are read into memory within
// the room the caller grants and never written out; encrypted members are skipped.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeArchiveReader();
std::unique_ptr<Reader> MakeCompressedReader();

}  // namespace tessarine
