// The window on a screen scaled by a factor of 2, as QT_SCALE_FACTOR=2 scales it: the header's
// logo and pictures and the About window's pictures are drawn at the screen's pixel ratio (sharp,
// not a small picture blown up), and the window's smallest size still shows every page tab.
// Real widgets, offscreen, a private config folder.
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/HeaderBand.h"
#include "ui/MainWindow.h"

using tessarine::AboutDialog;
using tessarine::MainWindow;
using tessarine::testing::PrivateConfig;

namespace {

constexpr qreal kScale = 2.0;

}  // namespace

class HighDpiTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<MainWindow> form_;

 private slots:
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr,
                                         files_->path() + QLatin1Char('/'));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    files_.reset();
    config_.reset();
  }

  void picturesAreDrawnAtThePixelRatio() {
    QCOMPARE(form_->devicePixelRatioF(), kScale);
    AboutDialog about(nullptr, files_->path() + QLatin1Char('/'));
    QList<QLabel*> pictures;
    for (QLabel* label :
         form_->headerBand().findChildren<QLabel*>() + about.findChildren<QLabel*>()) {
      if (!label->pixmap().isNull()) pictures << label;
    }
    QCOMPARE(pictures.size(), 6);  // the logo and three links in the header, two in About
    for (QLabel* picture : pictures) {
      const QPixmap pixmap = picture->pixmap();
      const QString where = picture->objectName();
      QVERIFY2(pixmap.devicePixelRatio() == kScale, qPrintable(where));
      const QSize shown = pixmap.deviceIndependentSize().toSize();
      QVERIFY2(pixmap.size() == shown * kScale, qPrintable(where));
      // On the screen it stands as large as ever.
      QVERIFY2(shown.height() <= picture->height(), qPrintable(where));
    }
  }

  void smallestWindowShowsEveryTab() {
    const QSize smallest = form_->minimumSizeHint().expandedTo(form_->minimumSize());
    form_->resize(smallest);
    QTRY_COMPARE(form_->size(), smallest);
    QTabBar* bar = form_->pages()->tabBar();
    QVERIFY2(bar->width() >= bar->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(bar->width()).arg(bar->sizeHint().width())));
  }
};

int main(int argc, char** argv) {
  // Before the application exists, as a user's environment sets it.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication application(argc, argv);
  HighDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "HighDpiTest.moc"
