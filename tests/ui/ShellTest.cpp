// The desktop through the real window: the file managers' actions for the program following "Add
// to SendTo Menu" (made, replaced, removed, and made again at start while the option is on)
// under a private XDG_DATA_HOME and XDG_CONFIG_HOME, with the scripts run on hostile names; the
// links of the header pictures, the menu and the About window; the documents next to the program,
// present and missing; and the About window itself. What the program opens is taken by a handler of
// the test, not by a browser or viewer.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/FileManagerActions.h"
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
using tessarine::ShellQuoted;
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
  static QString Program() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  }
  // Every action file, with where it stands and what it must hold beyond the program and icon.
  struct ActionCase {
    QString path;
    bool executable;
    QStringList lines;
  };
  std::vector<ActionCase> ActionCases() const {
    const QString data = config_->dataHome(), configHome = config_->path();
    const QString exec = QStringLiteral("Exec=") + DesktopEntryExec(Program());
    const QString icon = QStringLiteral("Icon=example.orvandel.tessarine");
    const QString script = QStringLiteral("exec ") + ShellQuoted(Program()) + " \"$@\"";
    return {
        {data + "/Thunar/sendto/example.orvandel.tessarine.desktop",
         false,
         {"[Desktop Entry]", "Type=Application", "Name=Tessarine", icon, exec}},
        {data + "/kio/servicemenus/example.orvandel.tessarine.desktop",
         true,
         {"[Desktop Entry]", "Type=Service", "MimeType=all/all;", "Name=Tessarine", icon, exec}},
        {data + "/nautilus/scripts/Tessarine", true, {"#!/bin/sh", script}},
        {configHome + "/caja/scripts/Tessarine", true, {"#!/bin/sh", script}},
        {data + "/nemo/actions/example.orvandel.tessarine.nemo_action",
         false,
         {"[Nemo Action]", "Name=Tessarine", "Icon-Name=example.orvandel.tessarine",
          "Exec=" + ShellQuoted(Program()) + " %F", "Quote=double", "Extensions=any;"}},
    };
  }
  // Nothing of the option stands in an applications folder, where it would show in menus or
  // become an opener of file types.
  QStringList ApplicationsEntries() const {
    return QDir(config_->dataHome() + QStringLiteral("/applications"))
        .entryList(QDir::Files | QDir::NoDotAndDotDot);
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

  void actionsFollowTheOption() {
    auto form = MakeWindow();
    for (const ActionCase& action : ActionCases()) QVERIFY(!QFile::exists(action.path));
    form->settingsPage().sendToBox()->setChecked(true);
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
    QStringList contents;
    for (const ActionCase& action : ActionCases()) {
      const QString where = action.path;
      QVERIFY2(QFile::exists(action.path), qPrintable(where));
      const QString content = QString::fromUtf8(ReadAll(action.path));
      const QStringList lines = content.split(QLatin1Char('\n'));
      for (const QString& line : action.lines) {
        QVERIFY2(lines.contains(line), qPrintable(where + ": " + line + "\n" + content));
      }
      // No working folder: the program starts where the file manager is, as from a launcher.
      QVERIFY2(!content.contains(QStringLiteral("\nPath=")), qPrintable(where));
      const QFile::Permissions mode = QFile::permissions(action.path);
      QVERIFY2(bool(mode & QFile::ExeUser) == action.executable, qPrintable(where));
      QVERIFY2(!(mode & QFile::WriteOther), qPrintable(where));
      contents << content;
    }
    QCOMPARE(ApplicationsEntries(), QStringList());
    // Ticking again over stale actions replaces them whole.
    form->settingsPage().sendToBox()->setChecked(false);
    for (const ActionCase& action : ActionCases()) QVERIFY(!QFile::exists(action.path));
    for (const ActionCase& action : ActionCases()) {
      QDir().mkpath(QFileInfo(action.path).absolutePath());
      WriteAll(action.path, "[Desktop Entry]\nExec=/old/place/tessarine %f\n");
    }
    form->settingsPage().sendToBox()->setChecked(true);
    for (int i = 0; i < int(ActionCases().size()); ++i) {
      QCOMPARE(QString::fromUtf8(ReadAll(ActionCases()[i].path)), contents[i]);
    }
    // Unticking when they are gone already: nothing happens, no message.
    for (const ActionCase& action : ActionCases()) QFile::remove(action.path);
    ModalAnswerer watcher;
    form->settingsPage().sendToBox()->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 0);
    QCOMPARE(ApplicationsEntries(), QStringList());
  }

  void actionsAreMadeAgainAtStartWhileTheOptionIsOn() {
    config_->Store(QStringLiteral("SendTo"), 1);
    {
      auto form = MakeWindow();
      QVERIFY(form->settingsPage().sendToBox()->isChecked());
      for (const ActionCase& action : ActionCases()) QVERIFY(QFile::exists(action.path));
    }
    for (const ActionCase& action : ActionCases()) QFile::remove(action.path);  // by hand
    auto form = MakeWindow();
    for (const ActionCase& action : ActionCases()) QVERIFY(QFile::exists(action.path));
  }

  // What earlier versions wrote goes, and with it the second Tessarine in menus; an entry of the
  // user's own under the same name stays.
  void formerEntryGoesOnlyWhenItIsOurs_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("ours");
    QTest::newRow("written by 1.2")
        << QByteArray(
               "[Desktop Entry]\nType=Application\nName=Tessarine\n"
               "Comment=Find the e-mail addresses in a file or folder\n"
               "Exec=\"/usr/bin/tessarine\" %f\nPath=/usr/bin/\n"
               "MimeType=text/plain;application/octet-stream;inode/directory;\nTerminal=false\n")
        << true;
    QTest::newRow("the user's own") << QByteArray(
                                           "[Desktop Entry]\nType=Application\nName=Tessarine\n"
                                           "Exec=/opt/tessarine/bin/tessarine %f\nIcon=mail\n")
                                    << false;
    QTest::newRow("same comment, other program")
        << QByteArray(
               "[Desktop Entry]\nType=Application\nName=Tessarine\n"
               "Comment=Find the e-mail addresses in a file or folder\nExec=/usr/bin/other "
               "--scan\n")
        << false;
  }
  void formerEntryGoesOnlyWhenItIsOurs() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, ours);
    for (const bool tick : {true, false}) {
      const QString path = config_->dataHome() + QStringLiteral("/applications/Tessarine.desktop");
      QDir().mkpath(QFileInfo(path).absolutePath());
      WriteAll(path, entry);
      config_->Store(QStringLiteral("SendTo"), tick ? 0 : 1);
      auto form = MakeWindow();
      form->settingsPage().sendToBox()->setChecked(tick);
      QCOMPARE(QFile::exists(path), !ours);
    }
  }

  void actionsAreMadeWhereTheyCanBe() {
    // Thunar's folder cannot be made: a file stands where it should be. The others still are.
    QDir().mkpath(config_->dataHome());
    WriteAll(config_->dataHome() + QStringLiteral("/Thunar"), "not a folder");
    ModalAnswerer watcher;
    auto form = MakeWindow();
    form->settingsPage().sendToBox()->setChecked(true);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
    for (const ActionCase& action : ActionCases()) {
      QCOMPARE(QFile::exists(action.path), !action.path.contains(QStringLiteral("/Thunar/")));
    }
  }

  // The scripts of Nautilus and Caja, run as those run them: in the folder shown, with the chosen
  // names as arguments. Every name reaches the program whole and absolute; nothing in a name is
  // executed or taken for an option.
  void scriptHandsEveryNameOverWhole() {
    QTemporaryDir where;
    const QString recorder = where.filePath(QStringLiteral("record 'it'"));
    const QString record = where.filePath(QStringLiteral("arguments"));
    WriteAll(recorder, QStringLiteral("#!/bin/sh\nfor a do printf '%s\\0' \"$a\"; done >'%1'\n")
                           .arg(record)
                           .toUtf8());
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto actions = tessarine::FileManagerActions(recorder, where.path(), where.path());
    const auto script = std::find_if(actions.begin(), actions.end(), [](const auto& action) {
      return action.path.contains(QStringLiteral("/nautilus/scripts/"));
    });
    QVERIFY(script != actions.end());
    tessarine::WriteFileManagerActions({*script});
    const QString shown = where.filePath(QStringLiteral("shown"));
    QDir().mkpath(shown);
    const QStringList names = {QStringLiteral("a b.txt"),         QStringLiteral("$(touch pwned)"),
                               QStringLiteral("`touch pwned`;x"), QStringLiteral("-rf"),
                               QStringLiteral("it's \"q\""),      QStringLiteral("line\nbreak"),
                               QStringLiteral("/abs/olute")};
    const auto run = [&](const QStringList& arguments) {
      QFile::remove(record);
      QProcess process;
      process.setWorkingDirectory(shown);
      process.start(script->path, arguments);
      if (!process.waitForFinished(60000)) return QStringList{QStringLiteral("no end")};
      QStringList got = QString::fromUtf8(ReadAll(record)).split(QChar(0));
      got.removeLast();
      return got;
    };
    QStringList expected;
    for (const QString& name : names) {
      expected << (name.startsWith(QLatin1Char('/')) ? name : shown + QLatin1Char('/') + name);
    }
    QCOMPARE(run(names), expected);
    QVERIFY(!QFile::exists(shown + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    // Nothing chosen: the folder shown.
    QCOMPARE(run({}), QStringList{shown});
  }

  void execKeepsEveryPathWhole_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/tessarine/tessarine"
                           << R"("/opt/tessarine/tessarine" %F)";
    QTest::newRow("space") << "/home/a b/tessarine"
                           << R"("/home/a b/tessarine" %F)";
    QTest::newRow("quote") << R"(/x/"q"/t)"
                           << R"("/x/\\"q\\"/t" %F)";
    QTest::newRow("dollar and backtick") << "/x/$HOME/`id`/t"
                                         << R"("/x/\\$HOME/\\`id\\`/t" %F)";
    QTest::newRow("backslash") << R"(/x/a\b/t)"
                               << R"("/x/a\\\\b/t" %F)";
    QTest::newRow("percent") << "/x/100%f/t"
                             << R"("/x/100%%f/t" %F)";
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
    // The window shows without a loop of its own: the menu's call has returned by now.
    form->menu().about->trigger();
    QTRY_VERIFY(checked);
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
    QTRY_VERIFY(checked);
  }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
