// make-pictures: writes the pictures of the OCR benchmark (bench/ocr-bench.sh): scanned-looking
// pages of black sans-serif text on white, each with one to three addresses among lines of
// words, as PNG, JPEG, BMP and PGM in turn; then, with --pdfs, PDFs of one such page each drawn
// as a picture alone (a scanner's page, without text). The same seed gives the same pictures.
//   make-pictures [--count N] [--pdfs N] [--seed N] FOLDER
#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/SplitMix.h"

namespace {

// No word holds an "@", so the only addresses on a page are the ones main appends to its lines.
constexpr const char* kWords[] = {"meeting", "invoice", "please", "contact", "office",
                                  "Monday",  "report",  "thanks", "project", "call",
                                  "today",   "address", "phone",  "letter",  "team"};
constexpr const char* kNames[] = {"anna",   "mark",  "tom.reed", "julia", "peter.hunt",
                                  "sales",  "info",  "karen",    "hugo",  "office.team",
                                  "bianca", "derek", "nadia",    "omar",  "vera.stone"};
constexpr const char* kDomains[] = {"example.com", "example.org", "example.net",
                                    "mail.example.com"};
constexpr const char* kFormats[] = {"PNG", "JPG", "BMP", "PGM"};

// Takes its word count and then each word from the caller's generator, so a call moves the
// sequence on for everything drawn after it. A word may repeat within a line.
std::string Line(tessarine::bench::SplitMix& random) {
  std::string line;
  const uint32_t words = random.Between(3, 7);
  for (uint32_t i = 0; i < words; ++i) {
    if (i > 0) line += ' ';
    line += random.Pick(kWords);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin when constructed;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  uint32_t count = 200;
  uint32_t pdfs = 0;
  uint64_t seed = 29;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--pdfs" && i + 1 < argc) {
      pdfs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      folder = arg;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: make-pictures [--count N] [--seed N] FOLDER\n");
    return 2;
  }
  QDir().mkpath(QString::fromStdString(folder));
  // One generator serves all pages in turn, so adding, removing or reordering a draw changes every
  // later picture.
  tessarine::bench::SplitMix random(seed);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(36);
  // Pictures and PDFs share one numbering: with count 200 and pdfs 5, pages 200 to 204 become
  // scan-000 to scan-004.
  for (uint32_t n = 0; n < count + pdfs; ++n) {
    std::vector<std::string> lines;
    const uint32_t lineCount = random.Between(6, 14);
    const uint32_t addresses = random.Between(1, 3);
    // All lines exist before any address is placed, which keeps the index drawn below valid. Two
    // addresses can land on the same line.
    for (uint32_t i = 0; i < lineCount; ++i) lines.push_back(Line(random));
    for (uint32_t i = 0; i < addresses; ++i) {
      std::string address = random.Pick(kNames);
      address += std::to_string(n % 97) + "@" + random.Pick(kDomains);
      lines[random.Below(lineCount)] += " " + address;
    }
    // Height follows the text: 6 lines give 504 pixels with the last baseline at 410, so 94 pixels
    // stay free below it, as for any line count.
    QImage image(1700, 120 + static_cast<int>(lineCount) * 64, QImage::Format_Grayscale8);
    // A new QImage has uninitialized pixels.
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is drawn into a PDF or saved.
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      int y = 90;
      for (const std::string& line : lines) {
        painter.drawText(60, y, QString::fromStdString(line));
        y += 64;
      }
    }
    if (n >= count) {
      char name[64];
      std::snprintf(name, sizeof name, "/scan-%03u.pdf", n - count);
      QPdfWriter writer(QString::fromStdString(folder + name));
      writer.setResolution(300);
      writer.setPageSize(QPageSize(QPageSize::A4));
      // Declared after the writer, so it is destroyed first and finishes the document while the
      // writer still exists. At 300 dpi the 1700 pixels span about 5.7 inches.
      QPainter painter(&writer);
      painter.drawImage(QPoint(150, 150), image);
      continue;
    }
    const char* format = kFormats[n % 4];
    char name[64];
    // The temporary QByteArray lives until snprintf returns, so its pointer stays valid for the
    // call.
    std::snprintf(name, sizeof name, "/page-%03u.%s", n,
                  n % 4 == 1 ? "jpg" : QByteArray(format).toLower().constData());
    if (!image.save(QString::fromStdString(folder + name), format, 85)) {
      std::fprintf(stderr, "make-pictures: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
