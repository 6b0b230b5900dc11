#include "read/PdfLinks.h"

#include <exception>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <stdexcept>

#include "engine/Text.h"

namespace tessarine {
namespace {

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

}  // namespace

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

}  // namespace tessarine
