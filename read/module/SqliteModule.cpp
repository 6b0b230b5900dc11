// SQLite databases, read with SQLite itself.
#include "read/ReaderModule.h"
#include "read/SqliteReader.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"sqlite", &tessarine::MakeSqliteReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
