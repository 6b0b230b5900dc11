/*
 * Scans the web pages listed in a text file and shows what it finds in the page's result box.
 * Browse only fills in the path; Scan checks it, reads the list and hands ScanUrlListLines a
 * callback that fetches one page at a time and reports progress. Scan stays on the stack for the
 * whole run while the window keeps responding, so the buttons' enabled states guard against a
 * second start. Stop just raises a flag in the shared scan state.
 */
#include "ui/UrlScanPage.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "engine/TextFile.h"
#include "scan/ScanProgress.h"
#include "scan/UrlFetch.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/ScanState.h"
#include "ui/SettingsPage.h"
#include "ui/UiText.h"

namespace tessarine {

UrlScanPage::UrlScanPage(const ScanPageServices& services)
    : ScanPage("urlScanPage", QStringLiteral("Scan URLs progress"),
               QStringLiteral("Addresses found in the web pages"),
               QStringLiteral("Scan URLs status"), DropTarget::File, services) {
  SetStatusCounts(QStringLiteral("page"), QStringLiteral("pages"));
  auto* label = new QLabel(QStringLiteral("Select Text File with URLs (One URL per Line):"));
  urlListPathEdit_ = new QLineEdit;
  urlListPathEdit_->setObjectName(QStringLiteral("urlListPathEdit"));
  label->setBuddy(urlListPathEdit_);
  browseButton_ = MakeButton("browseUrlListButton", QStringLiteral("..."));
  browseButton_->setAccessibleName(QStringLiteral("Browse for the list of URLs"));
  LayOut(
      [&](QVBoxLayout* layout) {
        layout->addWidget(label);
        layout->addLayout(PathRow(urlListPathEdit_, browseButton_));
      },
      urlListPathEdit_);
  guard().Connect(browseButton_, &QPushButton::clicked, this, &UrlScanPage::Browse);
  guard().Connect(scanButton(), &QPushButton::clicked, this, &UrlScanPage::Scan);
  guard().Connect(stopButton(), &QPushButton::clicked, this, &UrlScanPage::Stop);
}

void UrlScanPage::Browse() {
  QFileDialog dialog(window(), QStringLiteral("Select List of URLs"));
  dialog.setObjectName(QStringLiteral("urlListPicker"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QStringLiteral("Text file (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    urlListPathEdit_->setText(dialog.selectedFiles().constFirst());
  }
}

void UrlScanPage::Scan() {
  // A stop asked for during an earlier scan leaves the flag set, so it is cleared before each run.
  state().stop = false;
  // The path is taken as typed: unlike Scan File, a space around it is part of the name.
  const std::string path = LocalPath(urlListPathEdit_->text());
  if (!FileExists(path)) {
    ShowWarningBox(QStringLiteral("File does not exist!"));
    return;
  }
  // Switched before the list is read, since reading already takes the pump: Stop has to be within
  // reach, and a second Scan must not start inside this one.
  scanButton()->setEnabled(false);
  stopButton()->setEnabled(true);
  const TextFileLines list = ReadTextFileLines(path, state().pump);
  // An empty list ends quietly and an unreadable one throws. Both leave before ClearBox, so
  // earlier results stay in the box.
  if (!list.ok() || list.value().empty()) {
    scanButton()->setEnabled(true);
    stopButton()->setEnabled(false);
    // The failure escapes the handler, as it would from the list reader, to reach the
    // application's standard error box once the buttons are back.
    if (!list.ok()) throw std::runtime_error(list.error() + ".");
    return;
  }
  browseButton_->setEnabled(false);
  pane().ClearBox();
  SetMarquee(progressBar(), true);
  // Read once, so that fetching and scanning agree for the whole list even if the option changes
  // during the run.
  const bool readDocuments = settings().readDocuments();
  ScanProgress progress;
  ScanStarted(&progress);
  {
    // A page counts as read once the next one is fetched, or the list ends.
    ScanProgress::Reader reader(&progress);
    uint64_t pages = 0;
    ScanUrlListLines(
        list.value(), pane(),
        [this, readDocuments, &reader, &pages](const std::string& url) {
          // With three pages the calls run Begins(0), FileDone, Begins(1), FileDone, Begins(2),
          // and the FileDone after the list closes the third. If no page was fetched, the count
          // stays 0 and no FileDone is sent.
          if (pages > 0) reader.FileDone();
          reader.Begins(pages++, url);
          return FetchUrlInWorker(url, state().pump, &state().closing, readDocuments);
        },
        ForScan(state().PageScan()), readDocuments);
    if (pages > 0) reader.FileDone();
  }
  ScanEnded();
  pane().RefreshButtons();
  SetMarquee(progressBar(), false);
  browseButton_->setEnabled(true);
  scanButton()->setEnabled(true);
  stopButton()->setEnabled(false);
  ShowFinishMessage();
}

void UrlScanPage::Stop() {
  state().stop = true;
}

}  // namespace tessarine
