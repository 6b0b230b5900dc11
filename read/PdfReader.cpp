#include "read/PdfReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Text.h"
#include "read/PdfPages.h"
#include "read/PdfTextProcess.h"
#include "read/PictureReader.h"
#include "read/PictureTextProcess.h"

namespace tessarine {
namespace {

bool Holds(std::string_view bytes, std::string_view token) {
  return bytes.find(token) != std::string_view::npos;
}

bool IsNameDelimiter(char c) {
  return static_cast<unsigned char>(c) <= ' ' ||
         std::string_view("/[]<>(){}%").find(c) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a name written with #xx escapes (/U#52I is /URI) stands for /URI or /ObjStm. Escapes
// are rare, so each '#' is looked at: the name around it, from its '/', decoded.
bool HoldsEscapedLinkName(std::string_view bytes) {
  constexpr size_t kLongest = 3 * 6;  // "ObjStm" with every character escaped
  for (size_t at = bytes.find('#'); at != std::string_view::npos; at = bytes.find('#', at + 1)) {
    const size_t from = at > kLongest ? at - kLongest : 0;
    const size_t slash = bytes.substr(from, at - from).rfind('/');
    if (slash == std::string_view::npos) continue;
    std::string name;
    size_t i = from + slash + 1;
    while (i < bytes.size() && !IsNameDelimiter(bytes[i]) && name.size() <= 6) {
      if (bytes[i] == '#' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
          HexValue(bytes[i + 2]) >= 0) {
        name.push_back(static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2])));
        i += 3;
      } else {
        name.push_back(bytes[i++]);
      }
    }
    const bool ended = i == bytes.size() || IsNameDelimiter(bytes[i]);
    if (ended && (name == "URI" || name == "ObjStm")) return true;
  }
  return false;
}

// A link to a URL is an action dictionary with the key /URI, written in clear or inside a
// compressed object stream. Without either in the file there is no link target to look for.
bool MayHoldUrlLinks(std::string_view bytes) {
  return Holds(bytes, "/URI") || Holds(bytes, "/ObjStm") || HoldsEscapedLinkName(bytes);
}

// The targets of one page's links to URLs, percent escapes decoded, one per line.
std::string PageLinkTargets(QPDFObjectHandle page) {
  std::string targets;
  QPDFObjectHandle annotations = page.getKey("/Annots");
  if (!annotations.isArray()) return targets;
  for (QPDFObjectHandle annotation : annotations.aitems()) {
    if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Link")) {
      continue;
    }
    QPDFObjectHandle action = annotation.getKey("/A");
    if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI")) continue;
    QPDFObjectHandle uri = action.getKey("/URI");
    if (!uri.isString()) continue;
    const std::string target = PercentDecode(uri.getUTF8Value());
    if (Trim(target).empty()) continue;
    targets += target;
    targets.push_back('\n');
  }
  return targets;
}

// Counts what passes through it, and ends the decoding once that exceeds the limit.
class Measure final : public Pipeline {
 public:
  explicit Measure(uint64_t limit) : Pipeline("measure", nullptr), limit_(limit) {}
  void write(unsigned char const*, size_t length) override {
    bytes += length;
    if (bytes > limit_) throw std::length_error("beyond the budget");
  }
  void finish() override {}
  uint64_t bytes = 0;

 private:
  const uint64_t limit_;
};

// Whether the object streams of the document, which qpdf decodes whole in memory when it
// resolves an object in one, inflate to no more than budget bytes together. Measured by
// decoding each through a pipeline that keeps nothing.
bool ObjectStreamsWithin(QPDF& pdf, uint64_t budget) {
  std::set<int> streams;
  for (const auto& [object, entry] : pdf.getXRefTable()) {
    if (entry.getType() == 2) streams.insert(entry.getObjStreamNumber());
  }
  uint64_t total = 0;
  for (const int number : streams) {
    QPDFObjectHandle stream = pdf.getObjectByID(number, 0);
    if (!stream.isStream()) continue;
    Measure measure(budget - total);
    try {
      stream.pipeStreamData(&measure, 0, qpdf_dl_all, true);
    } catch (const std::exception&) {
    }
    if (measure.bytes > budget - total) return false;
    total += measure.bytes;
  }
  return true;
}

// The link targets of every page, by page number, read from the document's objects: the page
// tree, each page's annotations and their actions. Neither a page's content nor its text is
// looked at, so this costs a small part of what laying a page out for its text costs. A page
// whose objects are damaged beyond repair gives no targets, the pages around it theirs; a
// document that needs a password gives none, and so does one whose object streams would
// inflate to more than budget bytes (the pages are read all the same).
std::vector<std::string> LinkTargetsByPage(std::string_view bytes, uint64_t budget) {
  // Every pipeline discards and is set before any thread can see the logger: the reads of
  // several threads share it without writing to it.
  static const std::shared_ptr<QPDFLogger> silent = [] {
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    return logger;
  }();
  std::vector<std::string> pages;
  try {
    QPDF pdf;
    pdf.setLogger(silent);
    pdf.setSuppressWarnings(true);
    // Read where it lies: qpdf keeps a pointer to the bytes, no copy.
    pdf.processMemoryFile("document", bytes.data(), bytes.size());
    if (!ObjectStreamsWithin(pdf, budget)) return pages;
    for (const QPDFObjectHandle& page : pdf.getAllPages()) {
      pages.emplace_back();
      try {
        pages.back() = PageLinkTargets(page);
      } catch (const std::exception&) {
        // Objects that recovery could not mend are met when first used: this page's.
      }
    }
  } catch (...) {
    // Damage that recovery could not mend, a password, exhausted memory: what was read stays.
  }
  return pages;
}

// The most the object streams of a document may inflate to for its link pass: what the page
// process may take for the same document (read/PdfTextMain.cpp), and never more than room.
uint64_t LinkBudget(std::string_view bytes, size_t room) {
  const uint64_t floor = uint64_t(256) << 20;
  const uint64_t size = bytes.size();
  const uint64_t cap = size > (uint64_t(1) << 56) ? uint64_t(1) << 62 : std::max(floor, size * 100);
  return std::min<uint64_t>(cap, room);
}

std::vector<std::string> LinksOf(std::string_view bytes, size_t room) {
  return MayHoldUrlLinks(bytes) ? LinkTargetsByPage(bytes, LinkBudget(bytes, room))
                                : std::vector<std::string>();
}

// Hands out each page's text, then the targets of that page's links; gives false when out asks
// to stop.
class PageTexts {
 public:
  PageTexts(const std::vector<std::string>& links, ReaderOutput& out) : out_(out), links_(links) {}

  bool operator()(std::string_view text) {
    // This file is C++17 under clang 14 (read/CMakeLists.txt): no starts_with.
    if (text.substr(0, kDrawnPage.size()) == kDrawnPage) {
      Recognize(text.substr(kDrawnPage.size()));
    } else if (!text.empty()) {
      out_.Text(text);
    }
    if (index_ < links_.size() && !links_[index_].empty()) out_.Text(links_[index_]);
    ++index_;
    return !out_.Stopped();
  }

  // The link targets of the pages whose text never came (the page process died): they come
  // from the document's objects, not from the pages' text.
  void Rest() {
    for (; index_ < links_.size() && !out_.Stopped(); ++index_) {
      if (!links_[index_].empty()) out_.Text(links_[index_]);
    }
  }

 private:
  // A page drawn for want of text: what recognition finds in it, as the part "page N".
  void Recognize(std::string_view picture) {
    const std::string languages(out_.PictureLanguages());
    if (languages.empty() || out_.Stopped()) return;
    out_.Part("page " + std::to_string(index_ + 1));
    const PictureTextResult result = ReadPictureTextInProcess(
        picture, languages,
        [this](std::string_view text) {
          if (!text.empty()) out_.Text(text);
          return !out_.Stopped();
        },
        [this] { return out_.Stopped(); });
    out_.Part("");
    NotePictureTextResult(result, languages);
  }

  ReaderOutput& out_;
  const std::vector<std::string>& links_;
  size_t index_ = 0;
};

class PdfReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    if (out.Stopped()) return;
    const std::vector<std::string> links = LinksOf(bytes, out.Room());
    PageTexts pages(links, out);
    const auto page = [&pages](std::string_view text) { return pages(text); };
    const PdfPagesResult result = ReadPdfPagesInProcess(
        bytes, page, [&] { return out.Stopped(); }, !out.PictureLanguages().empty());
    if (result == PdfPagesResult::NoProcess) ReadPdfPages(bytes, page);
    if (result != PdfPagesResult::Stopped) pages.Rest();
  }
};

}  // namespace

std::unique_ptr<Reader> MakePdfReader() {
  return std::make_unique<PdfReader>();
}

PdfReadAhead::PdfReadAhead(std::vector<std::string> links, std::unique_ptr<PdfPagesJob> job)
    : links_(std::move(links)), job_(std::move(job)) {}
PdfReadAhead::~PdfReadAhead() = default;

std::unique_ptr<PdfReadAhead> PdfReadAhead::Start(std::string_view bytes, size_t room,
                                                  const std::function<bool()>& stopped,
                                                  bool drawEmptyPages) {
  std::unique_ptr<PdfPagesJob> job = PdfPagesJob::Start(bytes, stopped, drawEmptyPages);
  if (!job) return nullptr;
  // The link targets now, while the bytes are there: the container's reader frees them when it
  // goes on.
  return std::unique_ptr<PdfReadAhead>(new PdfReadAhead(LinksOf(bytes, room), std::move(job)));
}

bool PdfReadAhead::Ready() {
  return job_->Ready();
}

void PdfReadAhead::Finish(ReaderOutput& out) {
  if (out.Stopped()) return;
  PageTexts pages(links_, out);
  if (job_->Finish([&pages](std::string_view text) { return pages(text); },
                   [&out] { return out.Stopped(); }) == PdfPagesResult::Read) {
    pages.Rest();
  }
}

}  // namespace tessarine
