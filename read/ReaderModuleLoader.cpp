// The read module's stand-ins for the readers kept in reader modules (read/ReaderModule.h): the
// factories below replace the readers' own in the read module, so that their libraries are not
// loaded with it. Each stand-in loads its module the first time it reads a file, under a one-time
// initialisation that every thread waits on; modules are never unloaded.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "engine/TextFile.h"
#include "read/ArchiveReader.h"
#include "read/EpubReader.h"
#include "read/HtmlReader.h"
#include "read/MailReader.h"
#include "read/MsgReader.h"
#include "read/OfficeReader.h"
#include "read/PdfLinks.h"
#include "read/PstReader.h"
#include "read/ReadModule.h"
#include "read/ReaderModule.h"
#include "read/SqliteReader.h"
#include "read/TnefReader.h"

namespace tessarine {
namespace {

struct ModuleFile {
  const char* family;   // libtessarine-read-<family>.so
  const char* without;  // what the user is told when it cannot be loaded
};

enum Module { kMail, kHtml, kArchive, kOffice, kSqlite, kOutlookItem, kPst, kPdfLinks, kModules };

constexpr ModuleFile kModuleFiles[kModules] = {
    {"mail", "mail is read as plain text"},
    {"html", "HTML pages are read as plain text"},
    {"archive", "archives and compressed files are read as plain text"},
    {"office", "office documents and e-books are read as plain text"},
    {"sqlite", "SQLite databases are read as plain text"},
    {"outlook-item", "saved Outlook items and winmail.dat are read as plain text"},
    {"pst", "Outlook data files are read as plain text"},
    {"pdf-links", "the link targets of PDF files are not read"},
};

// The folder of the read module itself, where its reader modules sit in the build tree and
// installed alike.
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

const ReaderModuleTable* Load(Module module) {
  const ModuleFile& file = kModuleFiles[module];
  const std::filesystem::path path =
      ModuleFolder() / (std::string("libtessarine-read-") + file.family + ".so");
  std::string problem;
  if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // Never closed: readers made from it live until the program ends.
    using Entry = const ReaderModuleTable* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessarine_reader_module"));
    const ReaderModuleTable* table = entry ? entry() : nullptr;
    if (table && table->version == kReaderModuleVersion &&
        table->size == sizeof(ReaderModuleTable)) {
      return table;
    }
    problem = path.string() + " belongs to another build";
  } else {
    problem = ::dlerror();
  }
  // Said once per module: the rest is read as usual.
  std::fprintf(stderr, "%s: %s: %s\n", RunningProgramName().c_str(), file.without, problem.c_str());
  return nullptr;
}

const ReaderModuleTable* Table(Module module) {
  static std::once_flag once[kModules];
  static const ReaderModuleTable* tables[kModules] = {};
  std::call_once(once[module], [module] { tables[module] = Load(module); });
  return tables[module];
}

// A reader in a module, made when the first file of its kind is read. Without its module a file
// is read as a text file is.
class StandIn final : public Reader {
 public:
  StandIn(Module module, std::string_view name) : module_(module), name_(name) {}

  void Read(std::string_view bytes, ReaderOutput& out) const override {
    std::call_once(made_, [this] {
      if (const ReaderModuleTable* table = Table(module_)) {
        for (size_t i = 0; i < table->readerCount; ++i) {
          if (table->readers[i].name == name_) reader_ = table->readers[i].make();
        }
      }
    });
    if (reader_) {
      reader_->Read(bytes, out);
    } else {
      out.Text(DecodeTextBytes(bytes));
    }
  }

 private:
  const Module module_;
  const std::string_view name_;
  mutable std::once_flag made_;
  mutable std::unique_ptr<Reader> reader_;
};

std::unique_ptr<Reader> StandInFor(Module module, std::string_view name) {
  return std::make_unique<StandIn>(module, name);
}

}  // namespace

std::unique_ptr<Reader> MakeMailReader() {
  return StandInFor(kMail, "mail");
}
std::unique_ptr<Reader> MakeMboxReader() {
  return StandInFor(kMail, "mbox");
}
std::unique_ptr<Reader> MakeEmlxReader() {
  return StandInFor(kMail, "emlx");
}
std::unique_ptr<Reader> MakeHtmlReader() {
  return StandInFor(kHtml, "html");
}
std::unique_ptr<Reader> MakeArchiveReader() {
  return StandInFor(kArchive, "archive");
}
std::unique_ptr<Reader> MakeCompressedReader() {
  return StandInFor(kArchive, "compressed");
}
std::unique_ptr<Reader> MakeOoxmlReader() {
  return StandInFor(kOffice, "ooxml");
}
std::unique_ptr<Reader> MakeOpenDocumentReader() {
  return StandInFor(kOffice, "opendocument");
}
std::unique_ptr<Reader> MakeEpubReader() {
  return StandInFor(kOffice, "epub");
}
std::unique_ptr<Reader> MakeSqliteReader() {
  return StandInFor(kSqlite, "sqlite");
}
std::unique_ptr<Reader> MakeMsgReader() {
  return StandInFor(kOutlookItem, "msg");
}
std::unique_ptr<Reader> MakeTnefReader() {
  return StandInFor(kOutlookItem, "tnef");
}
std::unique_ptr<Reader> MakePstReader() {
  return StandInFor(kPst, "pst");
}

std::vector<std::string> LinkTargetsByPage(std::string_view bytes, uint64_t budget) {
  const ReaderModuleTable* table = Table(kPdfLinks);
  return table && table->linkTargetsByPage ? table->linkTargetsByPage(bytes, budget)
                                           : std::vector<std::string>();
}

}  // namespace tessarine
