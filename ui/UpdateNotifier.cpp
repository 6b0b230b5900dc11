/*
 * Runs the update check for two triggers and turns its outcome into message boxes or the
 * new-version window. CheckNow and the timer's CheckAutomatically both go through StartCheck,
 * which records the kind of check, writes the shared update settings and starts the check with a
 * callback. The callback leads to Report, which reads the recorded kind to decide whether a
 * failure or an up-to-date answer is worth a box.
 */
#include "ui/UpdateNotifier.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "ui/HandlerGuard.h"
#include "ui/MessageBoxes.h"
#include "ui/SettingsPage.h"
#include "ui/Shell.h"
#include "ui/UpdateAvailableDialog.h"
#include "ui/WindowPlacement.h"
#include "update/MakerSites.h"
#include "update/UpdateCheck.h"

namespace tessarine {

namespace {

// What both triggers write before each start; the time-out keeps its value.
void SetUpdateTarget() {
  UpdateCheckSettings& settings = UpdateSettings();
  settings.host = Maker().updateHost;
  settings.path = "/updates/tessarine/version.ini";
  settings.productPageUrl = Maker().productPage;
  settings.useHttps = true;
}

}  // namespace

UpdateNotifier::UpdateNotifier(QWidget* window, const SettingsPage& settings, HandlerGuard& guard)
    : QObject(window), window_(window), settings_(settings), guard_(guard) {
  updateCheckTimer_ = new QTimer(this);
  updateCheckTimer_->setObjectName(QStringLiteral("updateCheckTimer"));
  updateCheckTimer_->setSingleShot(true);
  updateCheckTimer_->setInterval(1000);
  guard_.Connect(updateCheckTimer_, &QTimer::timeout, this, &UpdateNotifier::CheckAutomatically);
}

void UpdateNotifier::CheckNow() {
  StartCheck(true);
}

void UpdateNotifier::StartTimer() {
  updateCheckTimer_->start();
}

void UpdateNotifier::CheckAutomatically() {
  updateCheckTimer_->stop();
  // The option is read when the timer fires, not when it starts, so a change made within that
  // second still counts.
  if (!settings_.notifyNewVersions()) return;
  StartCheck(false);
}

void UpdateNotifier::StartCheck(bool manual) {
  // Set before the start, because Report reads it when the result comes in.
  manualCheck_ = manual;
  SetUpdateTarget();
  // The window may be gone by the time a result arrives; then the result is dropped.
  StartUpdateCheck(
      [notifier = QPointer<UpdateNotifier>(this)](UpdateOutcome outcome, const QString& text) {
        if (notifier) notifier->guard_.Run([&] { notifier->Report(outcome, text); });
      });
}

void UpdateNotifier::Report(UpdateOutcome outcome, const QString& text) {
  switch (outcome) {
    case UpdateOutcome::CheckFailed:
      if (manualCheck_) {
        ShowWarningBox(QStringLiteral("Failed to Retrieve Update Info from Server!"),
                       QStringLiteral("Connection Failed"));
      }
      break;
    case UpdateOutcome::UpToDate:
      if (manualCheck_) {
        ShowInfoBox(QStringLiteral("You are Already Running the Latest Version!"),
                    QStringLiteral("No Update Available"));
      }
      break;
    case UpdateOutcome::NewVersion: {
      // Reported whichever trigger started the check, but once at a time.
      QPointer<UpdateAvailableDialog> dialog = UpdateAvailableDialog::Current();
      // Current() is null when no window exists. A visible one is still inside an earlier exec(),
      // so this result is dropped.
      if (!dialog || dialog->isVisible()) break;
      CenterOverOwner(dialog, window_);
      dialog->headline()->setText(QStringLiteral("New Version Available: v") + text);
      // The headline is placed by coordinates and not by a layout, so it would keep its old width
      // and cut off the longer text.
      dialog->headline()->adjustSize();
      const int answer = dialog->exec();
      // The window may have been destroyed while exec() ran its event loop; its pointer is then
      // null and no page is opened.
      if (dialog && answer == QDialog::Accepted) OpenWebPage(UpdateSettings().productPageUrl);
      break;
    }
  }
}

}  // namespace tessarine
