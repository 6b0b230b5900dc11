// The loader of ReadModule.h: the readers linked into the program, or else the read module.
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/DataFolder.h"
#include "read/ReadModule.h"

// Defined when the program links the readers in; null otherwise, and the module is loaded.
extern "C" __attribute__((weak)) const tessarine::ReadModuleTable* tessarine_read_module();

namespace tessarine {
namespace {

// Set once a load has given a usable table, so that the end of the program can ask whether the
// readers are there without loading them by asking.
std::atomic<bool> loaded{false};

bool IsFile(const std::string& path) {
  // stat follows links, so a link to a regular file counts; a folder or a missing path does not.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Beside the running program, or in the helpers' folder of an installed one.
std::string ModulePath() {
  const std::string programDir = ProgramDir();
  // The name is appended directly, so ProgramDir has to end in a slash.
  if (IsFile(programDir + kReadModuleFile)) return programDir + kReadModuleFile;
  const std::string prefix = InstallPrefixFor(programDir);
  if (prefix.empty()) return "";
  const std::string installed = prefix + TESSARINE_LIBEXEC_SUBDIR + "/" + kReadModuleFile;
  return IsFile(installed) ? installed : "";
}

// Gives the table back only if version and size both match this build, else null: a module of
// version 2 is refused where kReadModuleVersion is 3. No function pointer may be used before this
// check.
const ReadModuleTable* Checked(const ReadModuleTable* table) {
  if (table == nullptr || table->version != kReadModuleVersion ||
      table->size != sizeof(ReadModuleTable)) {
    return nullptr;
  }
  return table;
}

const ReadModuleTable* Load() {
  // The weak symbol's address is null unless the program links the readers in, so it is tested
  // before the call. A linked table that fails the check gives null at once, without trying the
  // module file.
  if (tessarine_read_module != nullptr) return Checked(tessarine_read_module());
  const std::string path = ModulePath();
  std::string problem;
  if (path.empty()) {
    problem = std::string(kReadModuleFile) + " is not installed beside the program";
  } else if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // Never closed: the readers' libraries keep threads and caches until the program ends.
    using Entry = const ReadModuleTable* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessarine_read_module"));
    if (const ReadModuleTable* table = entry ? Checked(entry()) : nullptr) return table;
    problem = path + " belongs to another build";
  } else {
    // dlerror describes the latest failure, so its text is copied here before any further dl call.
    problem = ::dlerror();
  }
  // The one word the user gets: documents are then read as the text files they are.
  std::fprintf(stderr, "%s: documents, mail and archives are read as plain text: %s\n",
               RunningProgramName().c_str(), problem.c_str());
  return nullptr;
}

const ReadModuleTable* Module() {
  // A failed load is kept as well: null stays the answer until the program ends, and the message
  // appears at most once.
  static const ReadModuleTable* const module = [] {
    const ReadModuleTable* table = Load();
    loaded.store(table != nullptr, std::memory_order_release);
    return table;
  }();
  return module;
}

}  // namespace

DocumentKind RecognizeDocumentOnDemand(std::string_view name, std::string_view bytes) {
  const ReadModuleTable* module = Module();
  return module ? module->recognize(name, bytes) : DocumentKind::Text;
}

std::optional<DocumentKind> RecognizeByFirstBytesOnDemand(std::string_view name,
                                                          std::string_view bytes) {
  const ReadModuleTable* module = Module();
  return module ? module->recognizeByFirstBytes(name, bytes) : std::nullopt;
}

bool HasReaderOnDemand(DocumentKind kind) {
  const ReadModuleTable* module = Module();
  return module && module->hasReader(kind);
}

void ReadDocumentAsOnDemand(DocumentKind kind, std::string_view displayName, std::string_view bytes,
                            const DocumentOptions& options, DocumentTexts& out) {
  if (const ReadModuleTable* module = Module())
    module->readAs(kind, displayName, bytes, options, out);
}

void PrepareDocumentReadersOnDemand() {
  if (const ReadModuleTable* module = Module()) module->prepare();
}

PrintableRunsOnDemand::PrintableRunsOnDemand() : module_(Module()) {
  // Without a module runs_ stays null, so a non-null runs_ implies a non-null module_; the methods
  // below test runs_ alone.
  if (module_) runs_ = module_->newPrintableRuns();
}

PrintableRunsOnDemand::~PrintableRunsOnDemand() {
  if (runs_) module_->deletePrintableRuns(runs_);
}

bool PrintableRunsOnDemand::Feed(std::string_view bytes, const PrintableRuns::Emit& emit) {
  return !runs_ || module_->feedPrintableRuns(*runs_, bytes, emit);
}

bool PrintableRunsOnDemand::Finish(const PrintableRuns::Emit& emit) {
  return !runs_ || module_->finishPrintableRuns(*runs_, emit);
}

void EndDocumentReadersIfLoaded() {
  // A true flag means that Load gave a table, so Module() cannot be null here; a thread arriving
  // during the initialisation waits for it inside Module().
  if (loaded.load(std::memory_order_acquire)) Module()->end();
}

}  // namespace tessarine
