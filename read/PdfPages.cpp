#include "read/PdfPages.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>
#include <algorithm>
#include <limits>

namespace tessarine {

void ReadPdfPages(std::string_view bytes, const std::function<bool(std::string_view)>& page,
                  int first, const std::function<bool(int)>& count) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<qsizetype>::max())) return;
  // QtPdf starts the PDF engine with its first document and shuts it down with its last, and
  // starting means listing every system font: about 20 ms, paid per file were documents read
  // one after another. One document that lives as long as the process keeps it started (never
  // deleted: it would outlive Qt's own globals at exit, and the process's end releases it).
  static const QPdfDocument* const keepEngineStarted = new QPdfDocument();
  (void)keepEngineStarted;
  // The document is read where it lies: no copy.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer device(&data);
  if (!device.open(QIODevice::ReadOnly)) return;
  QPdfDocument document;
  document.load(&device);
  // A damaged document can fail to load as a whole (its first pages incomplete) and still have
  // pages that read.
  const int pages = document.pageCount();
  if (count && !count(pages)) return;
  for (int index = std::max(first, 0); index < pages; ++index) {
    const QByteArray text = document.getAllText(index).text().toUtf8();
    if (!page(std::string_view(text.constData(), static_cast<size_t>(text.size())))) return;
  }
}

}  // namespace tessarine
