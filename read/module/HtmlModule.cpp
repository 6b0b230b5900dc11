// The HTML reader and libxml2.
#include "read/HtmlReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"html", &tessarine::MakeHtmlReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
