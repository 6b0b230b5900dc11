// Outlook data files, read with libpff (and libxml2, for HTML bodies).
#include "read/PstReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"pst", &tessarine::MakePstReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
