#include "read/PdfPages.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tessarine {
namespace {

// The page drawn at 300 dpi in grey, no larger than 100 megapixels (nor than a picture may be
// on either side), as kDrawnPage and a binary PGM; "" when it cannot be drawn.
std::string DrawnPage(QPdfDocument& document, int index) {
  constexpr double kDotsPerPoint = 300.0 / 72.0;
  constexpr double kMostPixels = 100'000'000;
  constexpr double kMostSide = 32'000;
  const QSizeF points = document.pagePointSize(index);
  double width = points.width() * kDotsPerPoint;
  double height = points.height() * kDotsPerPoint;
  if (!(width >= 1 && height >= 1)) return {};
  double scale = 1;
  if (width * height > kMostPixels) scale = std::sqrt(kMostPixels / (width * height));
  scale = std::min({scale, kMostSide / width, kMostSide / height});
  const QSize size(std::max(1, static_cast<int>(width * scale)),
                   std::max(1, static_cast<int>(height * scale)));
  const QImage drawn = document.render(index, size);
  if (drawn.isNull()) return {};
  const QImage grey = drawn.convertToFormat(QImage::Format_Grayscale8);
  std::string page(kDrawnPage);
  page += "P5\n" + std::to_string(grey.width()) + " " + std::to_string(grey.height()) + "\n255\n";
  for (int y = 0; y < grey.height(); ++y) {
    page.append(reinterpret_cast<const char*>(grey.constScanLine(y)),
                static_cast<size_t>(grey.width()));
  }
  return page;
}

}  // namespace

void ReadPdfPages(std::string_view bytes, const std::function<bool(std::string_view)>& page,
                  int first, const std::function<bool(int)>& count, bool drawEmptyPages) {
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
    if (drawEmptyPages && text.trimmed().isEmpty()) {
      if (!page(DrawnPage(document, index))) return;
      continue;
    }
    if (!page(std::string_view(text.constData(), static_cast<size_t>(text.size())))) return;
  }
}

}  // namespace tessarine
