// The mail readers and GMime (with libxml2, for HTML bodies).
#include "read/MailReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"mail", &tessarine::MakeMailReader},
      {"mbox", &tessarine::MakeMboxReader},
      {"emlx", &tessarine::MakeEmlxReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
