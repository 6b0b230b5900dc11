// The link targets of PDF pages, read with qpdf: the PDF reader's one part that needs a PDF
// library in the reading process.
#include "read/PdfLinks.h"
#include "read/ReaderModule.h"

TESSARINE_READER_MODULE_ENTRY {
  static constexpr tessarine::ReaderModuleTable kTable{tessarine::kReaderModuleVersion,
                                                       sizeof(tessarine::ReaderModuleTable),
                                                       nullptr, 0, &tessarine::LinkTargetsByPage};
  return &kTable;
}
