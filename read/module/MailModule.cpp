// The mail readers and GMime (with libxml2, for HTML bodies).
#include "read/MailReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE({"mail", &tessarine::MakeMailReader}, {"mbox", &tessarine::MakeMboxReader},
                        {"emlx", &tessarine::MakeEmlxReader})
