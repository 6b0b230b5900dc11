// Office Open XML, OpenDocument and EPUB: ZIP packages of XML, read with libarchive and expat.
#include "read/EpubReader.h"
#include "read/OfficeReader.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE({"ooxml", &tessarine::MakeOoxmlReader},
                        {"opendocument", &tessarine::MakeOpenDocumentReader},
                        {"epub", &tessarine::MakeEpubReader})
