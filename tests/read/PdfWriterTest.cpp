// The PDF reader on documents as Qt's own PDF writer produces them (embedded, subset fonts,
// compressed streams, link annotations from a rich text's anchors). Writing needs fonts, so
// this executable runs a QGuiApplication on the offscreen platform; reading does not need it.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>
#include <string>

#include "read/PdfReader.h"
#include "tests/read/OfficeTestSupport.h"

namespace tessarine {
namespace {

// One page per entry of html, each drawn as rich text.
std::string WritePdf(const std::vector<QString>& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (size_t i = 0; i < pages.size(); ++i) {
      if (i > 0) writer.newPage();
      QTextDocument document;
      document.setHtml(pages[i]);
      document.setTextWidth(writer.width());
      document.drawContents(&painter);
    }
  }
  return bytes.toStdString();
}

TEST(PdfReader, ReadsWhatQtWrites) {
  const std::string pdf = WritePdf({
      "<p>Write to <b>alice</b>@example.com or <a href=\"mailto:bob%40example.org\">Bob</a></p>",
      "<p>Second page: carol@example.net</p>",
  });
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  ASSERT_NE(pdf.find("/Subtype /Link"), std::string::npos) << "Qt writes link annotations";
  testing::RecordingOutput out;
  MakePdfReader()->Read(pdf, out);
  const std::string all = out.All();
  const size_t alice = all.find("alice@example.com");
  const size_t bob = all.find("mailto:bob@example.org\n");
  const size_t carol = all.find("carol@example.net");
  ASSERT_NE(alice, std::string::npos) << all;
  ASSERT_NE(bob, std::string::npos) << all;
  ASSERT_NE(carol, std::string::npos) << all;
  EXPECT_LT(alice, bob);
  EXPECT_LT(bob, carol);
}

}  // namespace
}  // namespace tessarine

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
