// The readers' entry table. Compiled into the module and into every program that links the
// readers in (tessarine_read's consumers get it as a source of their own), where the loader
// finds it without loading anything.
#include "read/ReadModule.h"
#include "read/Recognize.h"

extern "C" __attribute__((visibility("default"))) const tessarine::ReadModuleTable*
tessarine_read_module() {
  static const tessarine::ReadModuleTable table{
      tessarine::kReadModuleVersion,
      sizeof(tessarine::ReadModuleTable),
      &tessarine::RecognizeDocument,
      &tessarine::RecognizeByFirstBytes,
      &tessarine::HasReader,
      &tessarine::ReadDocumentAs,
      &tessarine::PrepareDocumentReaders,
      &tessarine::EndDocumentReaders,
      []() { return new tessarine::PrintableRuns(); },
      [](tessarine::PrintableRuns* runs) { delete runs; },
      [](tessarine::PrintableRuns& runs, std::string_view bytes,
         const tessarine::PrintableRuns::Emit& emit) { return runs.Feed(bytes, emit); },
      [](tessarine::PrintableRuns& runs, const tessarine::PrintableRuns::Emit& emit) {
        return runs.Finish(emit);
      },
  };
  return &table;
}
