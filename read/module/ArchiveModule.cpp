// Archives and compressed files, and libarchive.
#include "read/ArchiveReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"archive", &tessarine::MakeArchiveReader},
      {"compressed", &tessarine::MakeCompressedReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
