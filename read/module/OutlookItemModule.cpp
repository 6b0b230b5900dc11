// Saved Outlook items and winmail.dat, whose HTML bodies need libxml2.
#include "read/MsgReader.h"
#include "read/ReaderModule.h"
#include "read/TnefReader.h"

TESSARINE_READER_MODULE({"msg", &tessarine::MakeMsgReader}, {"tnef", &tessarine::MakeTnefReader})
