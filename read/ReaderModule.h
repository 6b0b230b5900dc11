// The readers whose libraries cost a program something to load (GMime, libxml2, libarchive, qpdf,
// SQLite, libpff), each family in a module of its own beside the read module
// (libtessarine-read-<family>.so), so that the command line pays for a library the first time a
// file of its kind is met, and never for a kind it does not meet. The read module itself keeps
// recognition, the order of reading and the readers that need no library of their own; in it,
// each factory of a reader below gives a stand-in that loads the reader's module on its first read
// (ReaderModuleLoader.cpp). Programs that link the readers in, the window and the tests, have no
// modules and no stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "read/Formats.h"

namespace tessarine {

// One reader a module holds, by the name of its factory's kind family.
struct ReaderModuleEntry {
  std::string_view name;
  ReaderFactory make;
};

// A module's one entry point, the C symbol tessarine_reader_module: a function taking nothing and
// giving a pointer to this table. The read module and the reader modules are built from the same
// tree, so C++ types cross as they are; the version guards against a module of another build.
struct ReaderModuleTable {
  uint32_t version;
  uint32_t size;  // sizeof(ReaderModuleTable) as the module was built
  const ReaderModuleEntry* readers;
  size_t readerCount;
  // LinkTargetsByPage (read/PdfLinks.h) in the module that holds it; nullptr in the others.
  std::vector<std::string> (*linkTargetsByPage)(std::string_view bytes, uint64_t budget);
};

// Changes whenever the table or any type that crosses it changes.
inline constexpr uint32_t kReaderModuleVersion = 1;

template <size_t N>
constexpr ReaderModuleTable ReaderModuleTableOf(const ReaderModuleEntry (&readers)[N]) {
  return {kReaderModuleVersion, sizeof(ReaderModuleTable), readers, N, nullptr};
}

}  // namespace tessarine

// The head of a module's entry point, followed by its body.
#define TESSARINE_READER_MODULE_ENTRY                                                     \
  extern "C" __attribute__((visibility("default"))) const ::tessarine::ReaderModuleTable* \
  tessarine_reader_module()

// A module's whole entry point over the readers given as ReaderModuleEntry initialisers
// ({"mail", &tessarine::MakeMailReader}, ...).
#define TESSARINE_READER_MODULE(...)                                            \
  TESSARINE_READER_MODULE_ENTRY {                                               \
    static constexpr ::tessarine::ReaderModuleEntry kReaders[] = {__VA_ARGS__}; \
    static constexpr ::tessarine::ReaderModuleTable kTable =                    \
        ::tessarine::ReaderModuleTableOf(kReaders);                             \
    return &kTable;                                                             \
  }
