// The read layer as a module of its own (libtessarine-read.so in the helpers' folder), so that a
// program pays for the readers' libraries only once a document needs them: tessarine-cli on
// plain text loads none of them. The scan sources and the command line reach the readers only
// through the functions below; the first call that needs a reader loads the module (or takes
// the readers linked into the program itself, as the window and the tests have them). Any
// thread; loading happens once, under the one-time initialisation of a function-local static.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/BinaryReader.h"
#include "read/Documents.h"
#include "read/Formats.h"

namespace tessarine {

// The module's one entry point: a table of plain functions, the narrow interface between a
// program and its readers. The program and the module are built from the same tree, so C++
// types cross it as they are; the version guards against a module left from another build.
struct ReadModuleTable {
  uint32_t version;
  uint32_t size;  // sizeof(ReadModuleTable) as the module was built
  DocumentKind (*recognize)(std::string_view name, std::string_view bytes);
  std::optional<DocumentKind> (*recognizeByFirstBytes)(std::string_view name,
                                                       std::string_view bytes);
  bool (*hasReader)(DocumentKind kind);
  void (*readAs)(DocumentKind kind, std::string_view displayName, std::string_view bytes,
                 const DocumentOptions& options, DocumentTexts& out);
  void (*prepare)();
  void (*end)();
  // PrintableRuns (read/BinaryReader.h), for the scan sources that stream a binary file.
  PrintableRuns* (*newPrintableRuns)();
  void (*deletePrintableRuns)(PrintableRuns* runs);
  bool (*feedPrintableRuns)(PrintableRuns& runs, std::string_view bytes,
                            const PrintableRuns::Emit& emit);
  bool (*finishPrintableRuns)(PrintableRuns& runs, const PrintableRuns::Emit& emit);
};

// Changes whenever the table or any type that crosses it changes.
inline constexpr uint32_t kReadModuleVersion = 3;

// The file name of the module, beside the running program (the build tree) or in
// <prefix>/libexec/tessarine for a program installed in <prefix>/bin.
inline constexpr char kReadModuleFile[] = "libtessarine-read.so";

// The file name of the running program, as its messages begin: the program file's own name,
// whatever link or name it was started by.
inline std::string RunningProgramName() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    return program_invocation_short_name;
  }
  const std::string_view file(path, static_cast<size_t>(length));
  return std::string(file.substr(file.rfind('/') + 1));
}

// RecognizeDocument through the module. Without it every file is Text.
DocumentKind RecognizeDocumentOnDemand(std::string_view name, std::string_view bytes);
// RecognizeByFirstBytes through the module. Without it nothing is told.
std::optional<DocumentKind> RecognizeByFirstBytesOnDemand(std::string_view name,
                                                          std::string_view bytes);
// HasReader through the module; false for every kind without it.
bool HasReaderOnDemand(DocumentKind kind);
// ReadDocumentAs through the module; called only for a kind that HasReaderOnDemand accepts.
void ReadDocumentAsOnDemand(DocumentKind kind, std::string_view displayName, std::string_view bytes,
                            const DocumentOptions& options, DocumentTexts& out);
// Loads the module and runs PrepareDocumentReaders in it (see there).
void PrepareDocumentReadersOnDemand();
// EndDocumentReaders when the readers were used at all; nothing otherwise.
void EndDocumentReadersIfLoaded();

// PrintableRuns through the module, for a file that RecognizeDocumentOnDemand called Binary (so
// the module is there). One thread at a time.
class PrintableRunsOnDemand {
 public:
  PrintableRunsOnDemand();
  ~PrintableRunsOnDemand();
  PrintableRunsOnDemand(const PrintableRunsOnDemand&) = delete;
  PrintableRunsOnDemand& operator=(const PrintableRunsOnDemand&) = delete;
  // As PrintableRuns::Feed and Finish; without the module, nothing and true.
  bool Feed(std::string_view bytes, const PrintableRuns::Emit& emit);
  bool Finish(const PrintableRuns::Emit& emit);

 private:
  const ReadModuleTable* module_;
  PrintableRuns* runs_ = nullptr;
};

}  // namespace tessarine

// The entry point is the C symbol tessarine_read_module, taking nothing and giving a pointer to
// the table; ReadModuleEntry.cpp defines it wherever the readers are linked.
