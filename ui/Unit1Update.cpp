// TForm1: the update check, the shortcut in the file manager, links, documents and the About
// window.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "ui/Form.UpdateAvailable.h"
#include "ui/FormSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/Shell.h"
#include "ui/Unit1.h"
#include "ui/WindowPlacement.h"
#include "ui/uFrmAbout.h"
#include "update/MakerSites.h"
#include "update/uUpdateCheck.h"

namespace tessarine {

namespace {

// What both triggers write before each start; the time-out keeps its value.
void SetUpdateTarget() {
  UpdateCheckSettings& settings = UpdateSettings();
  settings.UpdateHost = Maker().updateHost;
  settings.UpdatePath = "/updates/tessarine/version.ini";
  // OnUpdateResult reads this back when the user accepts the new-version window, so the page
  // opened is the one written at the latest start.
  settings.ProductPageUrl = Maker().productPage;
  settings.UpdateUseHttps = true;
}

}  // namespace

void TForm1::ConnectUpdateHandlers() {
  OnTrigger(CheckforUpdates1, &TForm1::CheckforUpdates1Click);
  OnTrigger(Homepage1, &TForm1::Homepage1Click);
  OnTrigger(OpenChangelog1, &TForm1::OpenChangelog1Click);
  OnTrigger(OpenEula1, &TForm1::OpenEula1Click);
  OnTrigger(About1, &TForm1::About1Click);
  const std::pair<LinkLabel*, void (TForm1::*)()> pictures[] = {{Image1, &TForm1::Image1Click},
                                                                {Image2, &TForm1::Image2Click},
                                                                {Image3, &TForm1::Image3Click}};
  for (const auto& [picture, handler] : pictures) {
    // The init-capture copies the pointer to member, so the click handler stays valid after this
    // local array is gone; the call itself runs inside Guarded, on this form.
    OnLabelClick(picture, [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
  }
}

void TForm1::CheckforUpdates1Click() {
  StartUpdateCheckAs(true);
}

void TForm1::Timer3Timer() {
  // Stopping before anything else keeps the check to one per start of the timer, even if it is a
  // repeating one and the box is unticked.
  Timer3->stop();
  if (!CheckBox4->isChecked()) return;
  StartUpdateCheckAs(false);
}

void TForm1::StartUpdateCheckAs(bool manual) {
  // The flag is a member and not part of the callback, so OnUpdateResult sees the value of the
  // last start, whichever check the result belongs to.
  ManualUpdateCheck = manual;
  SetUpdateTarget();
  // The window may be gone by the time a result arrives; then the result is dropped.
  StartUpdateCheck([window = QPointer<TForm1>(this)](int code, const QString& text) {
    if (window) window->Guarded([&] { window->OnUpdateResult(code, text); });
  });
}

void TForm1::OnUpdateResult(int code, const QString& text) {
  switch (code) {
    case UpdateCheckFailed:
      if (ManualUpdateCheck) {
        ShowWarningBox(QStringLiteral("Failed to Retrieve Update Info from Server!"),
                       QStringLiteral("Connection Failed"));
      }
      break;
    case UpdateNotAvailable:
      if (ManualUpdateCheck) {
        ShowInfoBox(QStringLiteral("You are Already Running the Latest Version!"),
                    QStringLiteral("No Update Available"));
      }
      break;
    case UpdateAvailable: {
      // Reported whichever trigger started the check, but once at a time.
      QPointer<TFormUpdateAvailable> window = FormUpdateAvailable;
      // A second result can arrive while exec() is still running; the visibility test drops it
      // instead of running the same window twice.
      if (!window || window->isVisible()) break;
      CenterOverOwner(window, this);
      window->Label3->setText(QStringLiteral("New Version Available: v") + text);
      window->Label3->adjustSize();
      const int answer = window->exec();
      if (window && answer == QDialog::Accepted) OpenWebPage(UpdateSettings().ProductPageUrl);
      break;
    }
    default:
      break;
  }
}

void TForm1::CheckBoxShortcut(bool add) {
  if (add) {
    CreateSendToShortcut(CSIDL_SENDTO);
    return;
  }
  const QString folder = SpecialFolderPath(CSIDL_SENDTO);
  // With no folder there is nothing to delete, and a path built from an empty folder name could
  // point somewhere else.
  if (folder.isEmpty()) return;
  QFile::remove(ShortcutFilePath(folder));  // a failed delete is ignored
}

void TForm1::Homepage1Click() {
  OpenWebPage(Maker().webSite);
}

void TForm1::Image3Click() {
  OpenWebPage(Maker().webSite);
}

void TForm1::Image1Click() {
  OpenWebPage(Maker().twitter);
}

void TForm1::Image2Click() {
  OpenWebPage(Maker().facebook);
}

void TForm1::OpenChangelog1Click() {
  OpenDocument(dataDir_, QStringLiteral("Changelog.txt"));
}

void TForm1::OpenEula1Click() {
  OpenDocument(dataDir_, QStringLiteral("Eula.txt"));
}

void TForm1::About1Click() {
  TFrmAbout* about = FrmAbout;
  // The About window is shared and reused. Null means that it does not exist at the moment, and a
  // visible one is already running its own exec().
  if (!about || about->isVisible()) return;
  CenterOverOwner(about, this);
  about->exec();
}

}  // namespace tessarine
