// The desktop through the real window: the file manager's entry for the program following "Add
// to SendTo Menu" (made, replaced, removed, and made again at start while the option is on)
// under a private XDG_DATA_HOME; the links of the header pictures, the menu and the About window;
// the documents next to the program, present and missing; and the About window itself. What the
// program opens is taken by a handler of the test, not by a browser or viewer.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/FileScanPage.h"
#include "ui/HeaderBand.h"
#include "ui/LinkLabel.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPage.h"
#include "ui/Shell.h"
#include "update/MakerSites.h"

using tessarine::AboutDialog;
using tessarine::DesktopEntryExec;
using tessarine::MainWindow;
using tessarine::Maker;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::OpenedUrls;
using tessarine::testing::PrivateConfig;
using tessarine::testing::ReadAll;
using tessarine::testing::WhenShown;
using tessarine::testing::WriteAll;

class ShellTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  QString dataDir_;

  std::unique_ptr<MainWindow> MakeWindow() {
    auto form =
        std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr, dataDir_);
    form->show();
    return form;
  }
  QString EntryPath() const {
    return config_->dataHome() + QStringLiteral("/applications/Tessarine.desktop");
  }
  static QString Program() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  }

 private slots:
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    dataDir_ = files_->path() + QLatin1Char('/');
  }
  void cleanup() {
    files_.reset();
    config_.reset();
  }

  void shortcutFollowsTheOption() {
    auto form = MakeWindow();
    QVERIFY(!QFile::exists(EntryPath()));
    form->settingsPage().sendToBox()->setChecked(true);
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
    const QString entry = QString::fromUtf8(ReadAll(EntryPath()));
    QVERIFY2(entry.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(entry));
    QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
    QVERIFY(entry.contains(QStringLiteral("\nName=Tessarine\n")));
    QVERIFY(entry.contains(QStringLiteral("\nExec=") + DesktopEntryExec(Program()) + '\n'));
    QVERIFY(entry.contains(QStringLiteral("\nPath=") + QFileInfo(Program()).absolutePath() +
                           QStringLiteral("/\n")));
    QVERIFY(entry.contains(QStringLiteral("inode/directory;")));
    // Ticking again over a stale entry replaces it whole.
    WriteAll(EntryPath(), "[Desktop Entry]\nExec=/old/place/tessarine %f\n");
    form->settingsPage().sendToBox()->setChecked(false);
    QVERIFY(!QFile::exists(EntryPath()));
    WriteAll(EntryPath(), "[Desktop Entry]\nExec=/old/place/tessarine %f\n");
    form->settingsPage().sendToBox()->setChecked(true);
    QCOMPARE(QString::fromUtf8(ReadAll(EntryPath())), entry);
    // Unticking when the entry is gone already: nothing happens, no message.
    QFile::remove(EntryPath());
    ModalAnswerer watcher;
    form->settingsPage().sendToBox()->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 0);
    QVERIFY(!QFile::exists(EntryPath()));
  }

  void shortcutIsMadeAgainAtStartWhileTheOptionIsOn() {
    config_->Store(QStringLiteral("SendTo"), 1);
    {
      auto form = MakeWindow();
      QVERIFY(form->settingsPage().sendToBox()->isChecked());
      QVERIFY(QFile::exists(EntryPath()));
    }
    QFile::remove(EntryPath());  // deleted by hand
    auto form = MakeWindow();
    QVERIFY(QFile::exists(EntryPath()));
  }

  void shortcutIsNotMadeWithoutAPlaceForIt() {
    // The applications folder cannot be made: a file stands where it should be.
    WriteAll(config_->dataHome() + QStringLiteral("/applications"), "not a folder");
    ModalAnswerer watcher;
    auto form = MakeWindow();
    form->settingsPage().sendToBox()->setChecked(true);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
  }

  void execKeepsEveryPathWhole_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/tessarine/tessarine"
                           << R"("/opt/tessarine/tessarine" %f)";
    QTest::newRow("space") << "/home/a b/tessarine"
                           << R"("/home/a b/tessarine" %f)";
    QTest::newRow("quote") << R"(/x/"q"/t)"
                           << R"("/x/\\"q\\"/t" %f)";
    QTest::newRow("dollar and backtick") << "/x/$HOME/`id`/t"
                                         << R"("/x/\\$HOME/\\`id\\`/t" %f)";
    QTest::newRow("backslash") << R"(/x/a\b/t)"
                               << R"("/x/a\\\\b/t" %f)";
    QTest::newRow("percent") << "/x/100%f/t"
                             << R"("/x/100%%f/t" %f)";
  }
  void execKeepsEveryPathWhole() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(DesktopEntryExec(program), exec);
  }

  void linksOpenTheMakersPages() {
    auto form = MakeWindow();
    AboutDialog about(nullptr, dataDir_);
    OpenedUrls opened;
    form->menu().homepage->trigger();
    QTest::mouseClick(form->headerBand().homepageLink(), Qt::LeftButton);
    QTest::mouseClick(form->headerBand().twitterLink(), Qt::LeftButton);
    QTest::mouseClick(form->headerBand().facebookLink(), Qt::LeftButton);
    form->headerBand().homepageLink()->setFocus();
    QTest::keyClick(form->headerBand().homepageLink(), Qt::Key_Space);
    QTest::mouseClick(about.webSiteLink(), Qt::LeftButton);
    QTest::mouseClick(about.twitterLink(), Qt::LeftButton);
    QTest::mouseClick(about.facebookLink(), Qt::LeftButton);
    const QUrl site(Maker().webSite), twitter(Maker().twitter), facebook(Maker().facebook);
    QCOMPARE(opened.urls,
             (QList<QUrl>{site, site, twitter, facebook, site, site, twitter, facebook}));
    QCOMPARE(about.webSiteLink()->text(), Maker().webHost);
    QVERIFY(about.isHidden());
  }

  void picturesAndLinkLabelsAreLinks() {
    auto form = MakeWindow();
    AboutDialog about(nullptr, dataDir_);
    OpenedUrls opened;
    const QUrl site(Maker().webSite), twitter(Maker().twitter), facebook(Maker().facebook);
    struct Case {
      QLabel* link;
      QString name;
      QUrl url;
    };
    const Case cases[] = {
        {form->headerBand().twitterLink(), QStringLiteral("Twitter"), twitter},
        {form->headerBand().facebookLink(), QStringLiteral("Facebook"), facebook},
        {form->headerBand().homepageLink(), QStringLiteral("Homepage"), site},
        {about.twitterLink(), QStringLiteral("Twitter"), twitter},
        {about.facebookLink(), QStringLiteral("Facebook"), facebook},
        {about.webSiteLink(), Maker().webHost, site},
    };
    for (const Case& item : cases) {
      const QString where = item.link->objectName();
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item.link);
      QVERIFY2(face, qPrintable(where));
      QVERIFY2(face->role() == QAccessible::Link, qPrintable(where));
      QVERIFY2(face->text(QAccessible::Name) == item.name, qPrintable(where));
      QVERIFY2(face->state().focusable, qPrintable(where));
      QAccessibleActionInterface* actions = face->actionInterface();
      QVERIFY2(actions, qPrintable(where));
      // The first action is the default one that a screen reader offers.
      QVERIFY2(actions->actionNames().value(0) == QAccessibleActionInterface::pressAction(),
               qPrintable(where));
      opened.urls.clear();
      actions->doAction(QAccessibleActionInterface::pressAction());
      QTest::keyClick(item.link, Qt::Key_Return);
      QTest::keyClick(item.link, Qt::Key_Space);
      QVERIFY2(opened.urls == (QList<QUrl>{item.url, item.url, item.url}), qPrintable(where));
    }
  }

  void headerPicturesAreTabStopsThatShowTheirFocus() {
    auto form = MakeWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The window opens with the focus on its pages, where Space opens no web page.
    QTRY_VERIFY(QApplication::focusWidget());
    QVERIFY2(form->pages()->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()->metaObject()->className()));
    // From the homepage picture, Tab goes on to Facebook, then Twitter.
    form->headerBand().homepageLink()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form->headerBand().homepageLink()->hasFocus());
    QTest::keyClick(form->headerBand().homepageLink(), Qt::Key_Tab);
    QTRY_VERIFY(form->headerBand().facebookLink()->hasFocus());
    QTest::keyClick(form->headerBand().facebookLink(), Qt::Key_Tab);
    QTRY_VERIFY(form->headerBand().twitterLink()->hasFocus());

    QLabel* picture = form->headerBand().twitterLink();
    const QImage focused = picture->grab().toImage();
    form->fileScanPage().pathEdit()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!picture->hasFocus());
    const QImage plain = picture->grab().toImage();
    // A frame in the header's text colour runs along each edge, and only while it has the focus.
    const QColor frame = form->headerBand().palette().color(QPalette::WindowText);
    const int w = focused.width(), h = focused.height();
    for (const QPoint& point :
         {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)}) {
      const QString where = QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
      QVERIFY2(focused.pixelColor(point) == frame, qPrintable(where));
      QVERIFY2(plain.pixelColor(point) != frame, qPrintable(where));
    }
  }

  void aboutPicturesAreTheHeadersBadges() {
    auto form = MakeWindow();
    AboutDialog about(nullptr, dataDir_);
    const std::pair<QLabel*, QLabel*> pairs[] = {
        {about.facebookLink(), form->headerBand().facebookLink()},
        {about.twitterLink(), form->headerBand().twitterLink()}};
    QList<QColor> colours;
    for (const auto& [picture, header] : pairs) {
      const QString where = picture->objectName();
      QVERIFY2(picture->text().isEmpty(), qPrintable(where));
      const QImage drawn = picture->pixmap().toImage();
      QVERIFY2(drawn.size() == QSize(36, 33), qPrintable(where));
      // Left of the letter, both show the badge's own colour, fully opaque.
      const QColor colour = drawn.pixelColor(6, drawn.height() / 2);
      QVERIFY2(colour.alpha() == 255, qPrintable(where));
      const QImage inHeader = header->pixmap().toImage();
      QVERIFY2(colour == inHeader.pixelColor(6, inHeader.height() / 2), qPrintable(where));
      colours << colour;
    }
    QVERIFY(colours[0] != colours[1]);
  }

  void documentsOpenOnlyWhenPresent() {
    auto form = MakeWindow();
    AboutDialog about(nullptr, dataDir_);
    OpenedUrls opened;
    form->menu().openChangelog->trigger();
    form->menu().openEula->trigger();
    QTest::mouseClick(about.eulaLink(), Qt::LeftButton);
    QVERIFY(opened.urls.isEmpty());
    WriteAll(dataDir_ + QStringLiteral("Changelog.txt"), "1.2.0.0\n");
    WriteAll(dataDir_ + QStringLiteral("Eula.txt"), "terms\n");
    form->menu().openChangelog->trigger();
    form->menu().openEula->trigger();
    QTest::mouseClick(about.eulaLink(), Qt::LeftButton);
    const QUrl changelog = QUrl::fromLocalFile(dataDir_ + QStringLiteral("Changelog.txt"));
    const QUrl eula = QUrl::fromLocalFile(dataDir_ + QStringLiteral("Eula.txt"));
    QCOMPARE(opened.urls, (QList<QUrl>{changelog, eula, eula}));
  }

  void aboutWindowShowsOnceAndClosesByEsc() {
    auto form = MakeWindow();
    form->setGeometry(150, 120, 760, 540);
    AboutDialog about(nullptr, dataDir_);
    QPoint centre, ownerCentre;
    bool checked = false;
    WhenShown(&about, [&] {
      centre = about.frameGeometry().center();
      ownerCentre = form->frameGeometry().center();
      // Asked for again while it shows: nothing more happens, the call returns at once.
      form->menu().about->trigger();
      // Esc closes it whichever control has the focus.
      about.webSiteLink()->setFocus();
      QTest::keyClick(about.webSiteLink(), Qt::Key_Escape);
      checked = true;
      if (about.isVisible()) about.done(-1);  // never leave the test waiting
    });
    form->menu().about->trigger();
    QVERIFY(checked);
    QVERIFY(!about.isVisible());
    QVERIFY(form->isVisible());
    QVERIFY2((centre - ownerCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 over %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(ownerCentre.x())
                            .arg(ownerCentre.y())));
    QCOMPARE(about.versionLabel()->text(), QStringLiteral("Version 1.2.0.0 (22 September 2018)"));
    // And it shows again next time.
    checked = false;
    WhenShown(&about, [&] {
      about.close();
      checked = true;
    });
    form->menu().about->trigger();
    QVERIFY(checked);
  }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
