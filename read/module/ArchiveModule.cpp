// Archives and compressed files, and libarchive.
#include "read/ArchiveReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE({"archive", &tessarine::MakeArchiveReader},
                        {"compressed", &tessarine::MakeCompressedReader})
