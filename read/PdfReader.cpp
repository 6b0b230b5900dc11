#include "read/PdfReader.h"

#include <exception>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

#include "engine/Text.h"
#include "read/PdfPages.h"
#include "read/PdfTextProcess.h"

namespace tessarine {
namespace {

bool Holds(std::string_view bytes, std::string_view token) {
  return bytes.find(token) != std::string_view::npos;
}

// A link to a URL is an action dictionary with the key /URI, written in clear or inside a
// compressed object stream. Without either in the file there is no link target to look for.
bool MayHoldUrlLinks(std::string_view bytes) {
  return Holds(bytes, "/URI") || Holds(bytes, "/ObjStm");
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

// The link targets of every page, by page number, read from the document's objects: the page
// tree, each page's annotations and their actions. Neither a page's content nor its text is
// looked at, so this costs a small part of what laying a page out for its text costs. A page
// whose objects are damaged beyond repair gives no targets, the pages around it theirs; a
// document that needs a password gives none.
std::vector<std::string> LinkTargetsByPage(std::string_view bytes) {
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

class PdfReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    if (out.Stopped()) return;
    const std::vector<std::string> links =
        MayHoldUrlLinks(bytes) ? LinkTargetsByPage(bytes) : std::vector<std::string>();
    size_t index = 0;
    const auto page = [&](std::string_view text) {
      if (!text.empty()) out.Text(text);
      if (index < links.size() && !links[index].empty()) out.Text(links[index]);
      ++index;
      return !out.Stopped();
    };
    if (ReadPdfPagesInProcess(bytes, page, [&] { return out.Stopped(); }) ==
        PdfPagesResult::NoProcess) {
      ReadPdfPages(bytes, page);
    }
  }
};

}  // namespace

std::unique_ptr<Reader> MakePdfReader() {
  return std::make_unique<PdfReader>();
}

}  // namespace tessarine
