// Text in pictures, read through the one document read with pictures asked for: pictures that
// the test draws with large clear text (PNG, JPEG, a TIFF of two pages, a picture in a DOCX),
// hostile ones (a truncated JPEG, a TIFF and a PNG that claim billions of pixels), a stop in the
// middle of a large page, a language without data, and the option off. Recognition runs in the
// program built beside the tests. This executable runs a QGuiApplication on the offscreen
// platform to draw; reading does not need it.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QtCore/QBuffer>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/TextFile.h"
#include "read/Documents.h"
#include "read/PdfTextProcess.h"
#include "read/PictureReader.h"
#include "read/PictureTextProcess.h"
#include "tests/read/OfficeTestSupport.h"
#include "tests/read/PictureFixtures.h"

namespace tessarine {
namespace {

using testing::GreyPng;
using testing::MakeZip;
using testing::TiffBomb;

struct Recorded : DocumentTexts {
  bool Text(std::string_view source, std::string_view utf8) override {
    texts.emplace_back(std::string(source), std::string(utf8));
    return true;
  }
  // Every text of a source, joined.
  std::string Of(std::string_view source) const {
    std::string all;
    for (const auto& [from, text] : texts) {
      if (from == source) all += text + "\n";
    }
    return all;
  }
  std::string All() const {
    std::string all;
    for (const auto& [from, text] : texts) all += from + ": " + text + "\n";
    return all;
  }
  std::vector<std::pair<std::string, std::string>> texts;
};

// Black sans-serif text on white, one line per entry, large enough for any recognition.
QImage Drawn(const std::vector<std::string>& lines, int width = 1400, int height = 0,
             int pixelSize = 48) {
  if (height == 0) height = 80 + static_cast<int>(lines.size()) * pixelSize * 2;
  QImage image(width, height, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  painter.setFont(font);
  painter.setPen(Qt::black);
  int y = pixelSize + 40;
  for (const std::string& line : lines) {
    painter.drawText(40, y, QString::fromStdString(line));
    y += pixelSize * 2;
  }
  return image;
}

std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, 90)) throw std::runtime_error("cannot encode");
  return bytes.toStdString();
}

// A TIFF with one page per picture, written by leptonica.
std::string MultipageTiff(const std::vector<std::string>& pngs) {
  PIXA* pages = pixaCreate(0);
  for (const std::string& png : pngs) {
    PIX* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
    pixaAddPix(pages, pix, L_INSERT);
  }
  l_uint8* data = nullptr;
  size_t size = 0;
  pixaWriteMemMultipageTiff(&data, &size, pages);
  pixaDestroy(&pages);
  std::string tiff(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return tiff;
}

class PictureReading : public ::testing::Test {
 protected:
  void SetUp() override { SetPictureTextProgram(TESSARINE_OCR); }
  void TearDown() override { SetPictureTextProgram(""); }

  static Recorded Read(std::string_view name, const std::string& bytes,
                       const std::string& languages = "eng", StopToken stop = {}) {
    DocumentOptions options;
    options.pictureLanguages = languages;
    options.stop = stop;
    Recorded out;
    ReadDocument(name, bytes, options, out);
    return out;
  }
};

const std::string kAnna = "anna.berg@example.com";
const std::string kMark = "mark.hunt@example.org";

std::string Png(const std::string& address) {
  return Encoded(Drawn({"Write to " + address, "Thank you"}), "PNG");
}

struct Case {
  const char* name;
  std::string file;                                        // the name read
  std::function<std::string()> bytes;                      // what it holds
  std::vector<std::pair<std::string, std::string>> found;  // source, address
};

TEST_F(PictureReading, FindsTheAddressesInEachKindOfPictureUnderItsSource) {
  const std::vector<Case> cases = {
      {"png", "card.png", [] { return Png(kAnna); }, {{"card.png", kAnna}}},
      {"jpeg",
       "photo.jpg",
       [] { return Encoded(Drawn({"Mail " + kMark + " now"}), "JPG"); },
       {{"photo.jpg", kMark}}},
      {"tiff of two pages, each a part",
       "scan.tiff",
       [] {
         return MultipageTiff({Png(kAnna), Png(kMark)});
       },
       {{"scan.tiff!page 1", kAnna}, {"scan.tiff!page 2", kMark}}},
      {"picture in a docx",
       "letter.docx",
       [] {
         return MakeZip({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                         {"word/document.xml",
                          "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body><w:p><w:r>"
                          "<w:t>See the card</w:t></w:r></w:p></w:body></w:document>"},
                         {"word/media/image1.png", Png(kAnna)}});
       },
       {{"letter.docx!word/media/image1.png", kAnna}}},
      // The picture after one that cannot be read, or must not be, is read all the same.
      {"truncated jpeg, then a png",
       "bundle.zip",
       [] {
         const std::string jpeg = Encoded(Drawn({"Mail " + kMark}), "JPG");
         return MakeZip({{"cut.jpg", jpeg.substr(0, jpeg.size() / 2)}, {"card.png", Png(kAnna)}});
       },
       {{"bundle.zip!card.png", kAnna}}},
      {"tiff bomb, then a png",
       "bundle.zip",
       [] {
         return MakeZip({{"bomb.tif", TiffBomb()}, {"card.png", Png(kAnna)}});
       },
       {{"bundle.zip!card.png", kAnna}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded out = Read(c.file, c.bytes());
    for (const auto& [source, address] : c.found) {
      EXPECT_NE(out.Of(source).find(address), std::string::npos) << out.All();
    }
  }
}

// A PDF of two pages at 300 dpi: the first with a text layer, the second a picture alone, as a
// scanner makes them.
std::string PdfWithAScannedPage() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(300);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(14);
  painter.setFont(font);
  painter.drawText(200, 300, QString::fromStdString("Typed " + kMark));
  writer.newPage();
  const QImage scan = Drawn({"Write to " + kAnna, "Thank you"});
  painter.drawImage(QPoint(200, 200), scan);
  painter.end();
  return bytes.toStdString();
}

// A page whose text layer gives no text is drawn by the page process and recognised, under the
// part "page N"; without the option it gives nothing, as before.
TEST_F(PictureReading, APdfPageWithoutTextIsRecognisedAsItsPage) {
  SetPdfTextProgram(TESSARINE_PDF_TEXT);
  const std::string pdf = PdfWithAScannedPage();
  for (const std::string& outer : {std::string("scan.pdf"), std::string("bundle.zip")}) {
    SCOPED_TRACE(outer);
    const std::string bytes = outer == "scan.pdf" ? pdf : MakeZip({{"scan.pdf", pdf}});
    const std::string file = outer == "scan.pdf" ? outer : outer + "!scan.pdf";
    const Recorded on = Read(outer, bytes);
    EXPECT_NE(on.Of(file).find(kMark), std::string::npos) << on.All();
    EXPECT_NE(on.Of(file + "!page 2").find(kAnna), std::string::npos) << on.All();
    const Recorded off = Read(outer, bytes, "");
    EXPECT_NE(off.Of(file).find(kMark), std::string::npos) << off.All();
    EXPECT_EQ(off.All().find(kAnna), std::string::npos) << off.All();
    EXPECT_EQ(off.All().find("page 2"), std::string::npos) << off.All();
  }
  SetPdfTextProgram("");
}

// 600 megapixels of grey take 600 MB decoded: beyond what a picture may be decoded in, so it is
// given up from its header, and no process of ours ever holds it.
TEST_F(PictureReading, APictureOfSixHundredMegapixelsIsNeverDecoded) {
  const Recorded out =
      Read("bundle.zip", MakeZip({{"huge.png", GreyPng(30000, 20000)}, {"card.png", Png(kAnna)}}));
  EXPECT_NE(out.Of("bundle.zip!card.png").find(kAnna), std::string::npos) << out.All();
  EXPECT_TRUE(out.Of("bundle.zip!huge.png").empty());
  EndPictureTextProcesses();
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 400 * 1024) << "KiB at the peak of a recognition process";
}

// The processes of ours that run the recognition program now.
std::vector<pid_t> RecognitionProcesses() {
  std::vector<pid_t> found;
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(tessarine-ocr)") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && state != "Z") found.push_back(std::stoi(pid));
  }
  return found;
}

// Processor time the process has spent, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0;
  for (int i = 0; i < 12 && rest >> field; ++i) {
    if (i == 11) utime = std::stol(field);
  }
  return utime;
}

TEST_F(PictureReading, StopEndsTheRecognitionOfALargePage) {
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i) lines.push_back("Line " + std::to_string(i) + " to " + kAnna);
  const std::string page = Encoded(Drawn(lines, 4000, 0, 40), "PNG");
  EndPictureTextProcesses();
  std::atomic<bool> stop{false};
  Recorded out;
  std::thread reading([&] { out = Read("large.png", page, "eng", StopToken(&stop)); });
  // Well inside the page: the process has spent a second of processor time, far more than
  // loading its language data takes.
  pid_t recognizing = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<pid_t> running = RecognitionProcesses();
    if (!running.empty() && CpuTicks(running.front()) > ::sysconf(_SC_CLK_TCK)) {
      recognizing = running.front();
      break;
    }
    std::this_thread::yield();
  }
  stop = true;
  reading.join();
  ASSERT_NE(recognizing, 0);
  EXPECT_TRUE(out.texts.empty()) << "the page was recognised before the stop";
  EXPECT_TRUE(RecognitionProcesses().empty());
}

TEST_F(PictureReading, ALanguageWithoutDataIsToldOnceAndTheReadGoesOn) {
  SetPictureNoticesOnStandardError(false);
  TakeMissingPictureLanguages();
  const std::string bundle = MakeZip({{"a.png", Png(kAnna)}, {"b.txt", "Text " + kMark}});
  const Recorded first = Read("bundle.zip", bundle, "xyz");
  EXPECT_TRUE(first.Of("bundle.zip!a.png").empty()) << first.All();
  EXPECT_NE(first.Of("bundle.zip!b.txt").find(kMark), std::string::npos);
  EXPECT_EQ(TakeMissingPictureLanguages(), std::vector<std::string>{"xyz"});
  Read("bundle.zip", bundle, "xyz");
  EXPECT_TRUE(TakeMissingPictureLanguages().empty());
}

// Without the option a picture is what it always was: a file of no kind of its own, read as a
// text file; no recognition process is asked for (the program here would say so).
TEST_F(PictureReading, WithTheOptionOffAPictureIsReadAsBefore) {
  SetPictureTextProgram("/nonexistent/tessarine-ocr");
  SetPictureNoticesOnStandardError(false);
  const std::string png = Png(kAnna);
  const std::vector<std::pair<std::string, std::string>> asText = {
      {"card.png", DecodeTextBytes(png)}};
  EXPECT_EQ(Read("card.png", png, "").texts, asText);
  const std::vector<std::pair<std::string, std::string>> nestedAsText = {
      {"bundle.zip!card.png", DecodeTextBytes(png)}};
  EXPECT_EQ(Read("bundle.zip", MakeZip({{"card.png", png}}), "").texts, nestedAsText);
  EXPECT_TRUE(TakeMissingPictureLanguages().empty());
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
