// SQLite databases, read with SQLite itself.
#include "read/ReaderModule.h"
#include "read/SqliteReader.h"

TESSARINE_READER_MODULE({"sqlite", &tessarine::MakeSqliteReader})
