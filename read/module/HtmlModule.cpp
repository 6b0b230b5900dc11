// The HTML reader and libxml2.
#include "read/HtmlReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE({"html", &tessarine::MakeHtmlReader})
