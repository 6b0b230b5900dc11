/*
 * Scans one file named in a path field and shows the addresses in the page's result box. Browse
 * only fills the field; Scan reads it, checks the file and runs the whole scan before it returns.
 * Stop does no more than set a flag in the shared state, which Scan clears at its next start.
 */
#include "ui/FileScanPage.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/TextFile.h"
#include "scan/DocumentScan.h"
#include "scan/ScanFile.h"
#include "scan/ScanProgress.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/ScanState.h"
#include "ui/SettingsPage.h"
#include "ui/UiText.h"

namespace tessarine {

FileScanPage::FileScanPage(const ScanPageServices& services)
    : ScanPage("fileScanPage", QStringLiteral("Scan File progress"),
               QStringLiteral("Addresses found in the file"), QStringLiteral("Scan File status"),
               DropTarget::File, services) {
  auto* label = new QLabel(QStringLiteral("Select File:"));
  filePathEdit_ = new QLineEdit;
  filePathEdit_->setObjectName(QStringLiteral("filePathEdit"));
  label->setBuddy(filePathEdit_);
  browseButton_ = MakeButton("browseFileButton", QStringLiteral("..."));
  browseButton_->setAccessibleName(QStringLiteral("Browse for the file to scan"));
  LayOut(
      [&](QVBoxLayout* layout) {
        layout->addWidget(label);
        layout->addLayout(PathRow(filePathEdit_, browseButton_));
      },
      filePathEdit_);
  guard().Connect(browseButton_, &QPushButton::clicked, this, &FileScanPage::Browse);
  guard().Connect(scanButton(), &QPushButton::clicked, this, &FileScanPage::Scan);
  guard().Connect(stopButton(), &QPushButton::clicked, this, &FileScanPage::Stop);
}

void FileScanPage::Browse() {
  QFileDialog dialog(window(), QStringLiteral("Select File to Scan"));
  dialog.setObjectName(QStringLiteral("filePicker"));
  // This mode also accepts a typed name that does not exist; the check in Scan catches it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    filePathEdit_->setText(dialog.selectedFiles().constFirst());
  }
}

void FileScanPage::Scan() {
  // A Stop from an earlier scan leaves the flag set, and a new scan would begin with it.
  state().stop = false;
  const std::string path = LocalPath(TrimText(filePathEdit_->text()));
  if (!FileExists(path)) {
    ShowWarningBox(QStringLiteral("File does not exist!"));
    // Leaves before the box is cleared or a button changes, so a mistyped path costs no earlier
    // results.
    return;
  }
  stopButton()->setEnabled(true);
  scanButton()->setEnabled(false);
  pane().ClearBox();
  SetMarquee(progressBar(), true);
  // ScanStarted gets the address of this local, so ScanEnded has to run before it goes out of
  // scope. The inner block ends the reader first, while progress still exists.
  ScanProgress progress;
  {
    ScanProgress::Reader reader(&progress);
    reader.Begins(0, path);
    ScanStarted(&progress);
    if (settings().readDocuments()) {
      // Scan File has no size limit of its own, for the file or what it holds.
      ScanDocumentForEmails(path, pane(), ForScan(state().PageScan()), 0,
                            [&reader](std::string_view source) { reader.Begins(0, source); });
    } else {
      // The file is read as text here even when its name and first bytes look like a document; the
      // callback only records that in the progress.
      ScanFileForEmails(path, pane(), state().PageScan(), [&](std::string_view head) {
        if (LooksLikeDocument(path, head)) reader.DocumentAsText();
      });
    }
    reader.FileDone();
  }
  ScanEnded();
  pane().RefreshButtons();
  scanButton()->setEnabled(true);
  stopButton()->setEnabled(false);
  SetMarquee(progressBar(), false);
  ShowFinishMessage();
}

void FileScanPage::Stop() {
  state().stop = true;
}

}  // namespace tessarine
