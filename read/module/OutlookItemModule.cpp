// Saved Outlook items and winmail.dat, whose HTML bodies need libxml2.
#include "read/MsgReader.h"
#include "read/ReaderModule.h"
#include "read/TnefReader.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleEntry kReaders[] = {
      {"msg", &tessarine::MakeMsgReader},
      {"tnef", &tessarine::MakeTnefReader},
  };
  static constexpr tessarine::ReaderModuleTable kTable = tessarine::ReaderModuleTableOf(kReaders);
  return &kTable;
}
