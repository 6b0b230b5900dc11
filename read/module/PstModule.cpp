// Outlook data files, read with libpff (and libxml2, for HTML bodies).
#include "read/PstReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE({"pst", &tessarine::MakePstReader})
