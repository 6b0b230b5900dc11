// Shared pieces of the window tests: private config and data folders per test, the settings file
// that stands for the registry key, answering message boxes as a user would, and recording what
// the program asks the desktop to open.
#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

#include "engine/Exclude.h"
#include "settings/SettingsStore.h"
#include "ui/ResultPane.h"
#include "ui/ScanPage.h"
#include "update/MakerSites.h"
#include "update/UpdateCheck.h"

namespace tessarine::testing {

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at a fresh folder for as long as it lives. The
// download server's name is cleared, so that the update check that a window starts by itself
// fails at once instead of leaving the machine; a test of the check names a server of its own.
// What the scans share lives in each window, so a new window starts afresh by itself.
class PrivateConfig {
 public:
  PrivateConfig() {
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    Maker().updateHost.clear();
    UpdateSettings().http = HttpOptions{};
  }
  QString path() const { return dir_.path(); }
  QString dataHome() const { return dir_.filePath(QStringLiteral("data-home")); }

  // Writes a raw value into the settings file, as another program or an older version might.
  void Store(const QString& name, const QVariant& value) const {
    QSettings store(SettingsFilePath(), QSettings::IniFormat);
    store.setValue(QStringLiteral("Software/Orvandel/Tessarine/") + name, value);
    store.sync();
  }
  QVariant Stored(const QString& name) const {
    QSettings store(SettingsFilePath(), QSettings::IniFormat);
    return store.value(QStringLiteral("Software/Orvandel/Tessarine/") + name);
  }

 private:
  QTemporaryDir dir_;
};

// Arranges for the next modal window to be answered: its text is recorded and the button with
// the given text (or the default one) is pressed. Polls until the window appears, so it works
// whether the window shows now or after some event processing.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(QString buttonText = QString()) : button_(std::move(buttonText)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  bool answered() const { return answered_; }
  QString text() const { return text_; }
  QString title() const { return title_; }
  QMessageBox::Icon icon() const { return icon_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      text_ = box->text();
      icon_ = box->icon();
    }
    title_ = modal->windowTitle();
    QPushButton* target = nullptr;
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button_.isEmpty() ? button->isDefault() : button->text().remove('&') == button_) {
        target = button;
      }
    }
    if (!target) target = modal->findChild<QPushButton*>();
    timer_.stop();
    answered_ = true;
    if (target) {
      QTest::mouseClick(target, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  }

  QString button_;
  QTimer timer_;
  bool answered_ = false;
  QString text_;
  QString title_;
  QMessageBox::Icon icon_ = QMessageBox::NoIcon;
};

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text's UTF-16 code units in the given byte order, without a signature.
inline QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out;
  for (QChar c : text) {
    const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode());
    out +=
        bigEndian ? QByteArray{1, hi} + QByteArray{1, lo} : QByteArray{1, lo} + QByteArray{1, hi};
  }
  return out;
}

// The lines of a result pane's box.
inline QStringList BoxLines(const ResultPane& pane) {
  QStringList lines = pane.Text().split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The four buttons of a scan page's result pane, left to right.
inline std::array<QPushButton*, 4> PaneButtons(const ScanPage& page) {
  return {page.selectAllButton(), page.exportButton(), page.clipboardButton(), page.clearButton()};
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The window tests' small top-level-domain lists in a data folder (ending in "/"): GTLD.db
// with com and org, CTLD.db with de.
inline bool WriteTestTldLists(const QString& dataDir) {
  return WriteAll(dataDir + QStringLiteral("GTLD.db"), "(?i)com\n(?i)org\n") &&
         WriteAll(dataDir + QStringLiteral("CTLD.db"), "(?i)de\n");
}

// Answers the next file dialog as a user would: types the name into it and presses its accept
// button. Records the dialog's title, name filters, and the folder and name it opened with.
class FileDialogAnswerer {
 public:
  explicit FileDialogAnswerer(QString path) : path_(std::move(path)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  QString title() const { return title_; }
  QStringList filters() const { return filters_; }
  QString openedIn() const { return openedIn_; }
  QString openedWithName() const { return openedWithName_; }

 private:
  void Poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer_.stop();
    title_ = dialog->windowTitle();
    filters_ = dialog->nameFilters();
    openedIn_ = dialog->directory().absolutePath();
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      openedWithName_ = name->text();
      name->setText(path_);
    } else {
      dialog->selectFile(path_);
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* accept = buttons ? buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                        ? QDialogButtonBox::Save
                                                        : QDialogButtonBox::Open)
                                  : nullptr;
    if (accept) {
      QTest::mouseClick(accept, Qt::LeftButton);
    } else {
      QMetaObject::invokeMethod(dialog, "accept");
    }
    if (dialog->isVisible()) dialog->reject();  // never leave a test hanging
  }

  QString path_;
  QString title_;
  QStringList filters_;
  QString openedIn_;
  QString openedWithName_;
  QTimer timer_;
};

// Takes every web page and document that the program opens while it lives, in place of the
// user's browser and viewers.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  OpenedUrls() {
    for (const char* scheme : kSchemes) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
  }
  ~OpenedUrls() override {
    for (const char* scheme : kSchemes) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.append(url); }

 private:
  static constexpr const char* kSchemes[] = {"http", "https", "file"};
};

// Runs action once, as soon as window is showing; polls, so it works for modal windows too. The
// poll ends with the window.
inline void WhenShown(QWidget* window, std::function<void()> action) {
  auto* timer = new QTimer(window);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, window, action = std::move(action)] {
    if (!window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

}  // namespace tessarine::testing
