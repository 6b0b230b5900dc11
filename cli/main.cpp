// tessarine-cli: the headless companion of the window, over the same engine and scan sources.
// It prints the unique addresses it finds, one per line, in the order found, or as CSV or JSON
// lines that also tell where each was first found and how often it was seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/AddressReport.h"
#include "cli/FolderCommand.h"
#include "cli/PartMerge.h"
#include "cli/Progress.h"
#include "cli/UrlsCommand.h"
#include "engine/DataFolder.h"
#include "engine/Exclude.h"
#include "engine/Extract.h"
#include "engine/Text.h"
#include "engine/TextFile.h"
#include "engine/Validation.h"
#include "read/PictureTextProcess.h"
#include "read/ReadModule.h"
#include "scan/DocumentScan.h"
#include "scan/FileAddresses.h"
#include "scan/FolderWalk.h"
#include "scan/OrderedPool.h"
#include "scan/ScanFile.h"
#include "scan/UrlFetch.h"

#ifndef TESSARINE_VERSION
#define TESSARINE_VERSION "0.0.0.0"
#endif

namespace {

using namespace tessarine;

constexpr const char* kUsage =
    "Usage: tessarine-cli [options] file PATH...   (\"-\" reads standard input)\n"
    "       tessarine-cli [options] text          (reads the text from standard input)\n"
    "       tessarine-cli [options] folder DIR    (every file under DIR that passes the options)\n"
    "       tessarine-cli [options] urls LISTFILE (the web pages listed, one URL per line)\n"
    "       tessarine-cli [options] merge PART... (partial results of one format joined)\n"
    "       tessarine-cli [options] list folder DIR | file PATH... | urls LISTFILE\n"
    "                                             (the work of that command, in its order)\n"
    "       tessarine-cli [options] listed LIST  (files of a folder list, read as folder does)\n"
    "\n"
    "Finds the e-mail addresses in files or text and prints each one once, letter case\n"
    "ignored, in the order found.\n"
    "\n"
    "A scan can be made in parts and merged: merge reads results that tessarine-cli wrote in\n"
    "the format that --format names (\"-\" reads standard input), in the order given, and prints\n"
    "exactly what one run over all their sources in that order prints: first spelling, source,\n"
    "line and offset kept, counts added up. list checks the options as the command it lists\n"
    "would and prints its work in the order it takes it, each item followed by a NUL byte: for\n"
    "folder and file the size in bytes, a tab and the path of each file the walk would scan\n"
    "(with the same folder options) or each PATH; for urls each URL as fetched.\n"
    "listed reads such a folder list (\"-\": standard input) as folder reads the files it walks.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  text (the default): one address a line; csv: RFC 4180 with a header\n"
    "                   row and CR LF line ends; jsonl: one JSON object a line. csv and jsonl\n"
    "                   give for each address its first spelling (address), where it was\n"
    "                   first found (source: the path as given or walked, the URL as listed,\n"
    "                   \"-\" for standard input, or the nested path inside a document such as\n"
    "                   bundle.zip!inner/letter.eml!people.csv), the line (from 1) and the byte\n"
    "                   offset (from 0) of that first occurrence in the text as scanned, and\n"
    "                   count: how many times it was seen in all, letter case ignored\n"
    "  --progress       show a progress line on standard error (default: only when standard\n"
    "                   error is a terminal)\n"
    "  --no-progress    never show the progress line\n"
    "  --data-dir DIR   read GTLD.db and CTLD.db from DIR (default: beside the program, or\n"
    "                   ../share/tessarine from its directory when installed)\n"
    "  --exclude FILE   switch the exclusion filter on, with the entries of FILE\n"
    "  -o FILE          write the addresses to FILE (replaced whole) instead of standard output\n"
    "  -j N             file, folder, listed: read and extract on N threads, 1 to 1024\n"
    "                   (default: one per core); the output is the same whatever N\n"
    "  The folder options apply to folder, list folder and listed (which takes the size limit\n"
    "  for files nested in documents from them):\n"
    "  --mask MASK      folder: scan only files whose name matches MASK (\"*\" any run, \"?\" one\n"
    "                   character, case ignored; default \"*.*\", every name)\n"
    "  --no-recursive   folder: scan only the files directly in DIR\n"
    "  --max-size-mb N  folder: skip files larger than N MiB, 1 to 100000 (default 50)\n"
    "  --no-size-limit  folder: scan files of any size\n"
    "  --include-hidden folder: also scan files whose name starts with \".\"\n"
    "  --include-system folder: do not skip FIFOs, sockets and devices (never read anyway)\n"
    "  --read-documents file, folder, listed, urls: look inside documents, mail and archives;\n"
    "                   each file, member and page is recognised by its content and read as\n"
    "                   what it is: mail, mbox, Outlook .pst, .ost, .msg and winmail.dat,\n"
    "                   Apple Mail .emlx, vCard, iCalendar, RTF, HTML, PDF, DOCX, XLSX, PPTX,\n"
    "                   ODT, ODS, ODP, EPUB, DOC, XLS, PPT, SQLite databases, ZIP, TAR, 7z,\n"
    "                   RAR, CAB, ISO 9660, CPIO, LHA, XAR, ar, WARC, gzip, bzip2, xz, zstd;\n"
    "                   any other binary file gives its runs of printable text (not pictures,\n"
    "                   audio or video)\n"
    "  --ocr            file, folder, listed, urls: also read the text in pictures (PNG, JPEG,\n"
    "                   TIFF with every page, BMP, GIF, WebP, PNM), in files and nested in\n"
    "                   documents, mail and archives, and the pages of PDFs that have no\n"
    "                   text (drawn at 300 dpi), by optical character recognition; implies\n"
    "                   --read-documents. Slow next to everything else; needs the package\n"
    "                   tessarine-ocr\n"
    "  --ocr-lang LANGS the languages of the text in pictures, tesseract's names joined by \"+\"\n"
    "                   (default eng; eng+deu reads English and German); implies --ocr. A\n"
    "                   language whose data is not installed is named once on standard error\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "The text as scanned: a file's bytes as they are (after the byte order mark of a UTF-8\n"
    "file; the UTF-8 conversion of a UTF-16 file), up to its first NUL byte; a page's body as\n"
    "received; for the text command, standard input with each ill-formed UTF-8 sequence\n"
    "replaced by U+FFFD; inside a document, the texts read from that nested file, one after\n"
    "the other. Lines end at CR LF, CR or LF.\n"
    "\n"
    "Exit status: 0 on success; 2 on a usage error, when --exclude names no file that can be\n"
    "read, when a PATH, DIR or LISTFILE names nothing of its kind (a PATH that is a folder\n"
    "included), or when a PART or LIST is not what its command reads; 1 when a PATH or LISTFILE "
    "exists but cannot be read (a FIFO, a device, no\n"
    "permission) or when the output cannot be written. Each problem is named on standard\n"
    "error. The other PATHs are still scanned, and the status is the highest of theirs.\n";

enum class OutputFormat { kText, kCsv, kJsonl };

struct Options {
  std::string dataDir;
  std::string excludeFile;
  std::string outputFile;
  std::string command;
  std::vector<std::string> arguments;
  FolderCommandOptions folder;
  bool readDocuments = false;
  // The languages of the text in pictures; "": pictures are not read for their text.
  std::string pictureLanguages;
  unsigned threads = 0;  // 0: one per core
  bool threadsGiven = false;
  OutputFormat format = OutputFormat::kText;
  std::optional<bool> progress;  // unset: when standard error is a terminal
};

// The standard input, as a PATH of the file command.
constexpr std::string_view kStandardInput = "-";

// Shown while a scan runs; complaints take it away first.
ProgressLine* progressLine = nullptr;

// The most threads -j takes: far beyond any machine's cores, low enough that the files held
// open for them stay within the usual limit on open files.
constexpr unsigned kMaxThreads = 1024;

bool ParseThreads(const std::string& value, unsigned& threads) {
  unsigned long long n = 0;
  const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (status != std::errc() || end != value.data() + value.size() || n < 1 || n > kMaxThreads) {
    return false;
  }
  threads = static_cast<unsigned>(n);
  return true;
}

int UsageError(const std::string& message) {
  std::cerr << "tessarine-cli: " << message << "\n" << kUsage;
  return 2;
}

bool WriteAll(int fd, std::string_view text, std::string& error) {
  if (tessarine::WriteAll(fd, text)) return true;
  error = std::strerror(errno);
  return false;
}

// Writes the whole output into an open file; false with the system's reason when it fails.
using OutputWriter = std::function<bool(int fd, std::string& error)>;

// Every address and a line feed, written a few hundred KiB at a time: the output of a large scan
// is never held whole.
bool WriteAddresses(int fd, const AddressList& found, std::string& error) {
  constexpr size_t kChunk = size_t(256) << 10;
  std::string chunk;
  chunk.reserve(kChunk);
  bool ok = true;
  found.ForEachLine([&](std::string_view line) {
    if (!ok) return;
    chunk += line;
    chunk += '\n';
    if (chunk.size() >= kChunk) {
      ok = WriteAll(fd, chunk, error);
      chunk.clear();
    }
  });
  return ok && WriteAll(fd, chunk, error);
}

// The report's lines, a few hundred KiB at a time, as WriteAddresses.
bool WriteReport(int fd, const AddressReport& report, ReportFormat format, std::string& error) {
  constexpr size_t kChunk = size_t(256) << 10;
  std::string chunk(AddressReport::Header(format));
  chunk.reserve(kChunk);
  bool ok = true;
  report.ForEachLine(format, [&](std::string_view line) {
    if (!ok) return;
    chunk += line;
    if (chunk.size() >= kChunk) {
      ok = WriteAll(fd, chunk, error);
      chunk.clear();
    }
  });
  return ok && WriteAll(fd, chunk, error);
}

// A FIFO, a terminal or a device such as /dev/stdout: there is no file to replace, so the output
// goes straight into it.
bool WriteIntoSpecialFile(const std::string& path, const OutputWriter& write, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool ok = write(fd, error);
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    return false;
  }
  return ok;
}

// Writes the whole output to path through a temporary file in the same folder and a rename, so
// that a failed write leaves any old file whole. A symbolic link is followed, so that the link
// stays and its target receives the output, and an existing file keeps its permissions: a private
// file must not become readable by others because it was rewritten.
bool WriteFileAtomically(const std::string& path, const OutputWriter& write, std::string& error) {
  namespace fs = std::filesystem;
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) return WriteIntoSpecialFile(path, write, error);
  std::error_code ec;
  const fs::path target = exists ? fs::canonical(path, ec) : fs::path(path);
  if (ec) {
    error = ec.message();
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string tmpl = (folder / name).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~[] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }());
  bool ok = write(fd, error);
  if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
    error = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

// A file named on the command line, opened for reading, or why it cannot be.
struct InputFile {
  int fd = -1;
  // 2 when the path names no file (nothing there, or a folder), 1 when it names one that
  // cannot be read; 0 when it is open.
  int status = 0;
  std::string problem;  // what is wrong, for standard error
};

std::string KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// Opens a regular file for reading. Nothing that is not one is opened for reading, and the open
// never waits: a FIFO must not hold the command up until some writer comes.
InputFile OpenRegularInputFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {-1, 2, "no such file"};
    return {-1, 1, std::string("cannot be read: ") + std::strerror(errno)};
  }
  if (S_ISDIR(st.st_mode)) return {-1, 2, "is a folder"};
  if (!S_ISREG(st.st_mode)) return {-1, 1, "cannot be read: " + KindOf(st.st_mode)};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {-1, 1, std::string("cannot be read: ") + std::strerror(errno)};
  // Replaced between the two looks: judge what was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {-1, 1, "cannot be read: " + KindOf(st.st_mode)};
  }
  return {fd, 0, {}};
}

// The standard input, read whole into a file of its own that has no name: a document is read
// with random access, which a pipe or a terminal does not give.
InputFile CopyStandardInput() {
  const char* folder = std::getenv("TMPDIR");
  std::string tmpl = std::string(folder && *folder ? folder : "/tmp") + "/tessarine-cli.XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return {-1, 1, std::string("cannot be held: ") + std::strerror(errno)};
  ::unlink(tmpl.c_str());
  char buffer[1 << 16];
  std::string error;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return {-1, 1, std::string("cannot be read: ") + std::strerror(errno)};
    }
    if (n == 0) break;
    if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)), error)) {
      ::close(fd);
      return {-1, 1, "cannot be held: " + error};
    }
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return {-1, 1, std::string("cannot be held: ") + std::strerror(errno)};
  }
  return {fd, 0, {}};
}

// A PATH of the file command, opened for reading: a regular file, or "-" for the standard input
// (whatever it is: it is what the user chose to pipe in). Documents need a copy of the latter.
InputFile OpenInputFile(const std::string& path, bool readDocuments = false) {
  if (path != kStandardInput) return OpenRegularInputFile(path);
  if (readDocuments) return CopyStandardInput();
  const int fd = ::dup(STDIN_FILENO);
  if (fd < 0) return {-1, 1, std::string("cannot be read: ") + std::strerror(errno)};
  return {fd, 0, {}};
}

void Complain(const std::string& path, const std::string& problem) {
  if (progressLine) progressLine->Interrupt();
  std::cerr << "tessarine-cli: " << path << ": " << problem << "\n";
}

// What one PATH of the file command gave: its addresses, and what went wrong.
struct PathScan {
  FileAddresses found;
  InputFile input;
  int readError = 0;  // the read that failed part way, or 0
};

// Several PATHs that one worker opens and reads in turn: a small file costs more to hand over
// than to read.
struct PathBatch {
  std::vector<PathScan> scans;
  size_t Bytes() const {
    size_t bytes = 0;
    for (const auto& scan : scans) bytes += scan.found.Bytes();
    return bytes;
  }
};

// How a list of paths is read: as the file command reads its PATHs, or as the folder scan reads
// the files it walks.
struct PathReading {
  bool readDocuments = false;
  // As walked: a file that is gone or cannot be read adds nothing, silently, and "-" is a file
  // of that name, as in a folder scan.
  bool asWalked = false;
  // The largest file nested in a document; 0: any. The file command, like the Scan File page,
  // has no limit of its own; a folder scan holds nested files to its size limit.
  uint64_t nestedLimit = 0;
};

// Scans each path into found; complains of each that cannot be scanned, and goes on. Returns the
// highest status of any path. The paths are read on `threads` threads; the addresses and the
// complaints come out in the order of the paths, as from one thread.
int ScanFiles(const std::vector<std::string>& paths, unsigned threads, const PathReading& reading,
              const ExtractContext& context, AddressSink& found) {
  const bool readDocuments = reading.readDocuments;
  auto open = [&reading](const std::string& path) {
    InputFile input =
        reading.asWalked ? OpenRegularInputFile(path) : OpenInputFile(path, reading.readDocuments);
    return input;
  };
  int status = 0;
  auto complain = [&](const std::string& path, const InputFile& input) {
    if (input.status == 0 || reading.asWalked) return;
    Complain(path, input.problem);
    status = std::max(status, input.status);
  };
  // One path is read by one thread whatever the pool, unless it is one large file: a pool would
  // only add its hand-over.
  if (threads <= 1 || paths.size() == 1) {
    for (const auto& path : paths) {
      InputFile input = open(path);
      if (input.fd >= 0) {
        if (!readDocuments) found.SourceBegins(path, AddressSink::SourceStep::kNew);
        // One large file is split across the threads instead; standard input is read as it
        // comes, from where it stands.
        const unsigned splitThreads = path == kStandardInput && !reading.asWalked ? 1 : threads;
        const int error =
            readDocuments
                ? ScanOpenDocumentForEmails(input.fd, path, found, context, reading.nestedLimit)
                : ScanOpenFileForEmailsSplit(input.fd, found, context, splitThreads);
        ::close(input.fd);
        if (error != 0) input = {-1, 1, std::string("cannot be read: ") + std::strerror(error)};
      }
      complain(path, input);
    }
    return status;
  }
  size_t next = 0;  // the path whose result is handed on next
  auto handOn = [&](PathScan& scan) {
    scan.found.HandTo(found, context.stop);
    if (scan.readError != 0) {
      scan.input = {-1, 1, std::string("cannot be read: ") + std::strerror(scan.readError)};
    }
    complain(paths[next], scan.input);
    ++next;
  };
  const FileAddresses::Record record = FileAddresses::RecordFor(found);
  auto scanPath = [record, &reading, &open, &context](const std::string& path, PathScan& scan) {
    scan.input = open(path);
    if (scan.input.fd < 0) return;
    scan.found.SetRecord(record);
    if (reading.readDocuments) {
      // The read tells the sources itself.
      scan.readError =
          ScanOpenDocumentForEmails(scan.input.fd, path, scan.found, context, reading.nestedLimit);
    } else {
      scan.found.SourceBegins(path, AddressSink::SourceStep::kNew);
      scan.readError = ScanOpenFileForEmails(scan.input.fd, scan.found, context);
    }
    ::close(scan.input.fd);
    scan.input.fd = -1;
  };
  OrderedPoolLimits limits;
  limits.threads = threads;
  limits.maxItems = size_t(4) * threads;
  OrderedPool<PathBatch> pool(limits, [&](PathBatch& batch) {
    for (auto& scan : batch.scans) handOn(scan);
    return true;
  });
  const BatchLimits batchLimits = PoolBatchLimits(readDocuments);
  std::vector<const std::string*> batch;
  uint64_t batchBytes = 0;
  auto submit = [&] {
    pool.Submit([batch, &scanPath](PathBatch& result) {
      result.scans.resize(batch.size());
      for (size_t i = 0; i < batch.size(); ++i) scanPath(*batch[i], result.scans[i]);
    });
    batch.clear();
    batchBytes = 0;
  };
  for (const auto& path : paths) {
    struct stat st {};
    batch.push_back(&path);
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      batchBytes += static_cast<uint64_t>(st.st_size);
    }
    if (batchBytes >= batchLimits.bytes || batch.size() >= batchLimits.files) {
      submit();
    }
  }
  if (!batch.empty()) submit();
  pool.Finish();
  return status;
}

// Makes the exclusion file's entries the filter's list. A file that is missing or cannot be read
// is an error of the command line: the user asked for addresses to be left out, and printing
// them anyway would be wrong.
bool LoadExcludeFile(const std::string& path, ExcludeFilter& filter) {
  const InputFile input = OpenRegularInputFile(path);
  if (input.fd < 0) {
    Complain(path, input.problem);
    return false;
  }
  ::close(input.fd);
  const TextFileLines list = ReadTextFileLines(path);
  if (!list.ok()) {
    std::cerr << "tessarine-cli: " << list.error() << "\n";
    return false;
  }
  LoadExcludeListFromLines(list.value(), filter);
  return true;
}

// Reads the command line into options. Gives the exit status when the program ends here (help,
// version, a usage error), nothing when a command is to run.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "tessarine-cli " << TESSARINE_VERSION << "\n";
      return 0;
    } else if (arg == "--data-dir") {
      if (!value(options.dataDir)) return UsageError("--data-dir needs a folder");
    } else if (arg == "--exclude") {
      if (!value(options.excludeFile)) return UsageError("--exclude needs a file");
    } else if (arg == "-o") {
      if (!value(options.outputFile)) return UsageError("-o needs a file");
    } else if (arg == "--read-documents") {
      options.readDocuments = true;
    } else if (arg == "--ocr") {
      if (options.pictureLanguages.empty()) options.pictureLanguages = "eng";
    } else if (arg == "--ocr-lang") {
      if (!value(options.pictureLanguages) || !IsLanguageList(options.pictureLanguages)) {
        return UsageError(
            "--ocr-lang needs languages of letters, digits, '_' and '-', joined by '+' (eng+deu)");
      }
    } else if (arg == "--format") {
      std::string format;
      if (!value(format)) return UsageError("--format needs text, csv or jsonl");
      if (format == "text") {
        options.format = OutputFormat::kText;
      } else if (format == "csv") {
        options.format = OutputFormat::kCsv;
      } else if (format == "jsonl") {
        options.format = OutputFormat::kJsonl;
      } else {
        return UsageError("--format needs text, csv or jsonl, not '" + format + "'");
      }
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--no-progress") {
      options.progress = false;
    } else if (arg == "-j") {
      std::string n;
      if (!value(n) || !ParseThreads(n, options.threads)) {
        return UsageError("-j needs a whole number of threads from 1 to 1024");
      }
      options.threadsGiven = true;
    } else if (const int taken = ParseFolderOption(argc, argv, i, options.folder)) {
      if (taken < 0) return UsageError(options.folder.error);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) {
        (options.command.empty() ? options.command : options.arguments.emplace_back()) = argv[i];
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else if (options.command.empty()) {
      options.command = arg;
    } else {
      options.arguments.push_back(arg);
    }
  }
  if (!options.pictureLanguages.empty()) options.readDocuments = true;
  options.folder.scan.readDocuments = options.readDocuments;
  options.folder.scan.threads = options.threads;
  return std::nullopt;
}

unsigned ThreadsOf(const Options& options) {
  return options.threads == 0 ? DefaultScanThreads() : options.threads;
}

int RunFileCommand(const Options& options, const ExtractContext& context, AddressSink& found) {
  PathReading reading;
  reading.readDocuments = options.readDocuments;
  return ScanFiles(options.arguments, ThreadsOf(options), reading, context, found);
}

// Reads a list that `list folder` printed: each record the size, a tab, the path, then a NUL.
// Gives 0, or the exit status after a line on standard error when it cannot be read or is no
// such list.
int ReadFolderList(const std::string& listFile, std::vector<std::string>& paths) {
  InputFile input =
      listFile == kStandardInput ? OpenInputFile(listFile) : OpenRegularInputFile(listFile);
  if (input.fd < 0) {
    Complain(listFile, input.problem);
    return input.status;
  }
  std::string list;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(input.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Complain(listFile, std::string("cannot be read: ") + std::strerror(errno));
      ::close(input.fd);
      return 1;
    }
    if (n == 0) break;
    list.append(buffer, static_cast<size_t>(n));
  }
  ::close(input.fd);
  size_t record = 0;
  for (std::string_view rest = list; !rest.empty();) {
    ++record;
    const size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    const size_t tab = entry.find('\t');
    uint64_t size = 0;
    const bool sized =
        tab != std::string_view::npos && tab > 0 &&
        std::from_chars(entry.data(), entry.data() + tab, size).ptr == entry.data() + tab;
    if (end == std::string_view::npos || !sized || tab + 1 == entry.size()) {
      Complain(listFile, "record " + std::to_string(record) +
                             ": not a size, a tab and a path ended by a NUL byte, as list folder "
                             "prints them");
      return 2;
    }
    paths.emplace_back(entry.substr(tab + 1));
    rest.remove_prefix(end + 1);
  }
  return 0;
}

int RunListedCommand(const Options& options, const ExtractContext& context, AddressSink& found) {
  std::vector<std::string> paths;
  if (const int status = ReadFolderList(options.arguments.front(), paths)) return status;
  PathReading reading;
  reading.readDocuments = options.readDocuments;
  reading.asWalked = true;
  const FolderScanOptions& folder = options.folder.scan;
  reading.nestedLimit = folder.skipBigFiles ? folder.sizeLimitBytes : 0;
  if (paths.empty()) return 0;
  return ScanFiles(paths, ThreadsOf(options), reading, context, found);
}

int RunTextCommand(const Options&, const ExtractContext& context, AddressSink& found) {
  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  const std::string text = DecodeUtf8Lossy(input);
  input.clear();
  input.shrink_to_fit();
  found.SourceBegins(kStandardInput, AddressSink::SourceStep::kNew);
  if (!Trim(text).empty()) ExtractEmails(text, found, context);
  return 0;
}

int RunUrls(const Options& options, const ExtractContext& context, AddressSink& found) {
  return RunUrlsCommand(options.arguments.front(), context, found, options.readDocuments);
}

int RunFolder(const Options& options, const ExtractContext& context, AddressSink& found) {
  return RunFolderCommand(options.arguments.front(), options.folder, context, found);
}

// One entry per command: its name, what its arguments must be, and what it does.
struct Command {
  const char* name;
  // The usage error's text when the arguments do not fit the command; null when they do.
  const char* (*checkArguments)(const std::vector<std::string>& arguments);
  // Scans into `found` with the run's lists; gives the exit status so far.
  int (*run)(const Options& options, const ExtractContext& context, AddressSink& found);
};

const Command kCommands[] = {
    {"file",
     [](const std::vector<std::string>& a) {
       return a.empty() ? "file needs at least one PATH" : nullptr;
     },
     RunFileCommand},
    {"text",
     [](const std::vector<std::string>& a) { return a.empty() ? nullptr : "text takes no PATH"; },
     RunTextCommand},
    {"urls",
     [](const std::vector<std::string>& a) {
       return a.size() == 1 ? nullptr : "urls needs one LISTFILE";
     },
     RunUrls},
    {"folder",
     [](const std::vector<std::string>& a) {
       return a.size() == 1 ? nullptr : "folder needs one DIR";
     },
     RunFolder},
    {"listed",
     [](const std::vector<std::string>& a) {
       return a.size() == 1 ? nullptr : "listed needs one LIST";
     },
     RunListedCommand},
    // These two print no addresses of a scan: main runs them itself.
    {"merge",
     [](const std::vector<std::string>& a) {
       return a.empty() ? "merge needs at least one PART" : nullptr;
     },
     nullptr},
    {"list",
     [](const std::vector<std::string>& a) {
       const bool fits = (a.size() == 2 && (a[0] == "folder" || a[0] == "urls")) ||
                         (a.size() >= 2 && a[0] == "file");
       return fits ? nullptr : "list needs folder DIR, file PATH... or urls LISTFILE";
     },
     nullptr},
};

// The command that options name, or the exit status of a usage error.
std::variant<const Command*, int> FindCommand(const Options& options) {
  if (options.command.empty()) return UsageError("no command given");
  for (const Command& command : kCommands) {
    if (options.command != command.name) continue;
    if (const char* error = command.checkArguments(options.arguments)) return UsageError(error);
    // A list takes the options of the command whose work it lists, checked the same way.
    const std::string& scan =
        options.command == "list" ? options.arguments.front() : options.command;
    if (options.folder.given && scan != "folder" && scan != "listed") {
      return UsageError("the folder options apply to folder, list folder and listed only");
    }
    if (options.threadsGiven && scan != "file" && scan != "folder" && scan != "listed") {
      return UsageError("-j applies to the file, folder and listed commands only");
    }
    if (!options.pictureLanguages.empty() && (scan == "text" || scan == "merge")) {
      return UsageError("--ocr applies to file, folder, listed and urls");
    }
    if (options.readDocuments && (scan == "text" || scan == "merge")) {
      return UsageError("--read-documents applies to file, folder, listed and urls");
    }
    if (scan == "merge" && (!options.dataDir.empty() || !options.excludeFile.empty())) {
      return UsageError("merge reads no lists: --data-dir and --exclude do not apply to it");
    }
    return &command;
  }
  return UsageError("unknown command " + options.command);
}

// The lists this run extracts with: loaded once, before any scan starts, and never changed.
struct RunLists {
  std::shared_ptr<const TldLists> tlds;
  ExcludeFilter exclude;

  // What every scan of the run is given: there is no window to keep running and no Stop.
  std::string pictureLanguages;

  ExtractContext Context() const {
    ExtractContext context;
    context.tlds = tlds;
    context.exclude = &exclude;
    context.pictureLanguages = pictureLanguages;
    return context;
  }
};

// Loads the domain lists and the exclusion list that the options name; gives a non-zero exit
// status when the program must end here.
int LoadLists(const Options& options, RunLists& lists) {
  std::string dataDir = options.dataDir.empty() ? DataDir() : options.dataDir;
  if (dataDir.back() != '/') dataDir += '/';
  if (const Status loaded = LoadTldLists(dataDir, lists.tlds); !loaded.ok()) {
    std::cerr << "tessarine-cli: " << loaded.error() << "\n";
    return 1;
  }
  if (lists.tlds->empty()) {
    std::cerr << "tessarine-cli: warning: no GTLD.db or CTLD.db in " << dataDir
              << "; no address can be valid\n";
  }
  if (!options.excludeFile.empty()) {
    if (!LoadExcludeFile(options.excludeFile, lists.exclude)) return 2;
    lists.exclude.SetEnabled(true);
  }
  return 0;
}

// Hands standard output, or the -o file (replaced whole), to write; a non-zero exit status, after
// a complaint, when the output could not be written.
int WriteOutput(const std::string& outputFile, const OutputWriter& write) {
  std::string error;
  if (outputFile.empty()) {
    if (!write(STDOUT_FILENO, error)) {
      std::cerr << "tessarine-cli: cannot write the output: " << error << "\n";
      return 1;
    }
  } else if (!WriteFileAtomically(outputFile, write, error)) {
    std::cerr << "tessarine-cli: cannot write " << outputFile << ": " << error << "\n";
    return 1;
  }
  return 0;
}

// Writes the result to standard output or to the -o file; a non-zero exit status on failure.
int WriteResult(const Options& options, const AddressList& list, const AddressReport& report) {
  const OutputWriter write = [&](int fd, std::string& error) {
    switch (options.format) {
      case OutputFormat::kCsv:
        return WriteReport(fd, report, ReportFormat::kCsv, error);
      case OutputFormat::kJsonl:
        return WriteReport(fd, report, ReportFormat::kJsonl, error);
      case OutputFormat::kText:
        break;
    }
    return WriteAddresses(fd, list, error);
  };
  return WriteOutput(options.outputFile, write);
}

// Joins the parts into one result and writes it; nothing is written when a part cannot be taken.
int RunMerge(const Options& options) {
  PartFormat format = PartFormat::kText;
  if (options.format == OutputFormat::kCsv) format = PartFormat::kCsv;
  if (options.format == OutputFormat::kJsonl) format = PartFormat::kJsonl;
  AddressList list;
  AddressReport report;
  PartMerger merger(format, list, report);
  for (const std::string& part : options.arguments) {
    const InputFile input = OpenInputFile(part);
    if (input.fd < 0) {
      Complain(part, input.problem);
      return input.status;
    }
    const bool merged = merger.Merge(
        [fd = input.fd](char* buffer, size_t size) { return ::read(fd, buffer, size); });
    ::close(input.fd);
    if (!merged) {
      const PartProblem& problem = merger.problem();
      Complain(part,
               (problem.line ? "line " + std::to_string(problem.line) + ": " : "") + problem.what);
      return problem.status;
    }
  }
  if (const int failed = WriteResult(options, list, report)) return failed;
  std::_Exit(0);
}

// Prints the work of a folder, file or urls command in its order, each item followed by a NUL:
// files as "size<TAB>path" (a PATH that cannot be looked at, or "-", with size 0), a list's URLs
// as fetched.
int RunList(const Options& options) {
  const std::string& kind = options.arguments[0];
  const std::string& where = options.arguments[1];
  std::vector<std::string> urls;
  if (kind == "file") {
    // The PATHs as given: the scan of a part says what is wrong with one.
  } else if (kind == "folder") {
    if (!FolderExists(where)) {
      std::cerr << "tessarine-cli: " << where << ": no such folder\n";
      return 2;
    }
  } else {
    if (!FileExists(where)) {
      std::cerr << "tessarine-cli: " << where << ": no such file\n";
      return 2;
    }
    TextFileLines lines = ReadTextFileLines(where);
    if (!lines.ok()) {
      std::cerr << "tessarine-cli: " << lines.error() << "\n";
      return 1;
    }
    urls = std::move(lines.value());
  }
  const OutputWriter write = [&](int fd, std::string& error) {
    constexpr size_t kChunk = size_t(256) << 10;
    std::string chunk;
    chunk.reserve(kChunk);
    bool ok = true;
    auto add = [&](std::string_view item) {
      if (!ok) return;
      chunk += item;
      chunk += '\0';
      if (chunk.size() >= kChunk) {
        ok = WriteAll(fd, chunk, error);
        chunk.clear();
      }
    };
    if (kind == "file") {
      for (size_t i = 1; i < options.arguments.size(); ++i) {
        struct stat st {};
        const std::string& path = options.arguments[i];
        const bool sized = path != kStandardInput && ::stat(path.c_str(), &st) == 0;
        add(std::to_string(sized ? static_cast<uint64_t>(st.st_size) : 0) + '\t' + path);
      }
    } else if (kind == "folder") {
      FolderScanOptions scan = options.folder.scan;
      scan.folder = where;
      ListFolderTree(scan, [&](std::string_view path, uint64_t size) {
        add(std::to_string(size) + '\t' + std::string(path));
      });
    } else {
      for (const std::string& line : urls) {
        const std::string_view url = ListedUrl(line);
        if (!url.empty()) add(url);
      }
    }
    return ok && WriteAll(fd, chunk, error);
  };
  return WriteOutput(options.outputFile, write);
}

}  // namespace

// Parse, dispatch, write.
int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> exit = ParseArguments(argc, argv, options)) return *exit;
  const auto command = FindCommand(options);
  if (const int* usageError = std::get_if<int>(&command)) return *usageError;
  if (options.command == "merge") return RunMerge(options);
  // A list loads the lists too, so that what would stop the scan stops it first.
  RunLists lists;
  if (const int status = LoadLists(options, lists)) return status;
  lists.pictureLanguages = options.pictureLanguages;
  if (options.command == "list") return RunList(options);
  // On the main thread, before any thread that reads documents starts.
  if (options.readDocuments) PrepareDocumentReadersOnDemand();
  // The text output keeps its plain list; only the other formats pay for counts and places.
  AddressList list;
  AddressReport report;
  AddressSink* found = &list;
  if (options.format != OutputFormat::kText) found = &report;
  std::optional<ProgressLine> line;
  std::optional<ProgressSink> progress;
  if (options.progress.value_or(::isatty(STDERR_FILENO) == 1)) {
    line.emplace(STDERR_FILENO, options.command == "urls" ? "pages" : "files",
                 options.progress.value_or(false));
    progressLine = &*line;
    found = &progress.emplace(*found, *line);
  }
  const int status = std::get<const Command*>(command)->run(options, lists.Context(), *found);
  if (progress) progress->Finish();
  progressLine = nullptr;
  if (const int failed = WriteResult(options, list, report)) return failed;
  // Everything is written: freeing hundreds of thousands of found addresses one by one would
  // only delay the exit.
  EndDocumentReadersIfLoaded();
  std::_Exit(status);
}
