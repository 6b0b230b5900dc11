// TForm1: the Scan File and Scan Text commands, and the result panes' handlers of every page.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "engine/TextFile.h"
#include "scan/DocumentScan.h"
#include "scan/ScanFile.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/UiText.h"
#include "ui/Unit1.h"

namespace tessarine {

// Runs the Scan File and Scan Text scans directly inside their button clicks, on the UI thread,
// and fills a result pane as they go. Stop clicks get through because the scan pumps events, and
// both Stop buttons raise the same flag in state_, which each scan start clears. Click, pane and
// page-change handlers go through Guarded, so an error that escapes one reaches the error box.
void TForm1::ConnectScanHandlers() {
  OnClick(Button1, &TForm1::Button1Click);
  OnClick(Button2, &TForm1::Button2Click);
  OnClick(Button26, &TForm1::Button26Click);
  OnClick(Button6, &TForm1::Button6Click);
  OnClick(Button27, &TForm1::Button27Click);

  for (ScanPage& page : scanPages_) {
    ConnectPaneButtons(page, this,
                       [this](const std::function<void()>& handler) { Guarded(handler); });
  }
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this](int index) { Guarded([&] { PageShown(index); }); });
}

void TForm1::PageShown(int index) {
  // Settings and Filters have no result pane and leave here. The cast below relies on the scan
  // tabs standing in the order of Page's values.
  if (!IsScanPage(index)) return;
  switch (static_cast<Page>(index)) {
    case Page::ScanFile:
      TabSheet1Show();
      break;
    case Page::ScanFolders:
      TabSheet3Show();
      break;
    case Page::ScanText:
      TabSheet2Show();
      break;
    case Page::ScanUrls:
      TabSheet4Show();
      break;
    default:
      break;
  }
}

void TForm1::TabSheet1Show() {
  Pane1().Show();
}

void TForm1::TabSheet3Show() {
  // Button4 stays disabled while a folder scan runs, so coming back to the page in mid-scan leaves
  // Stop usable.
  if (Button4->isEnabled()) Button5->setEnabled(false);
  Pane2().Show();
}

void TForm1::TabSheet2Show() {
  Pane3().Show();
}

void TForm1::TabSheet4Show() {
  Pane5().Show();
}

void TForm1::ShowFinishMessage(const ResultPane& pane) {
  // After the window has started to close, a message would only keep a closed program alive.
  if (!CheckBox5->isChecked() || state_.closing) return;
  // The number is the pane's line count at this moment, so a stopped scan reports what it had
  // found until then.
  ShowInfoBox(QStringLiteral("Scan finished. %1 email(s) were found.").arg(pane.LineCount()));
}

void TForm1::Button1Click() {
  QFileDialog dialog(this, QStringLiteral("Select File to Scan"));
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    Edit1->setText(dialog.selectedFiles().constFirst());
  }
}

void TForm1::Button2Click() {
  // Clears a request left by an earlier Stop click, from this page or Scan Text.
  state_.stop = false;
  const std::string path = LocalPath(TrimText(Edit1->text()));
  if (!FileExists(path)) {
    ShowWarningBox(QStringLiteral("File does not exist!"));
    return;
  }
  // Swapped before the scan starts: events run during it, and a second click on Button2 would
  // start another scan inside this one.
  Button26->setEnabled(true);
  Button2->setEnabled(false);
  Pane1().ClearBox();
  SetMarquee(ProgressBar3, true);
  if (CheckBox9->isChecked()) {
    // Scan File has no size limit of its own, for the file or what it holds.
    ScanDocumentForEmails(path, Pane1(), state_.PageScan(), 0);
  } else {
    ScanFileForEmails(path, Pane1(), state_.PageScan());
  }
  Pane1().RefreshPaneButtons();
  Button2->setEnabled(true);
  Button26->setEnabled(false);
  SetMarquee(ProgressBar3, false);
  ShowFinishMessage(Pane1());
}

// Only raises the flag; Button2Click, still running beneath this call, restores the buttons once
// its scan returns.
void TForm1::Button26Click() {
  state_.stop = true;
}

void TForm1::Button6Click() {
  state_.stop = false;
  const QString text = Memo4->toPlainText();
  // Blank text leaves before ClearBox, so earlier results stay. Trimming serves this test only;
  // the scan gets the text untrimmed.
  if (TrimText(text).isEmpty()) return;
  SetMarquee(ProgressBar4, true);
  Button6->setEnabled(false);
  Button27->setEnabled(true);
  Pane3().ClearBox();
  // The box's own text may change while the scan pumps events; the scan reads this copy.
  const std::string utf8 = text.toStdString();
  ExtractEmails(utf8, Pane3(), state_.PageScan());
  Pane3().RefreshPaneButtons();
  Button6->setEnabled(true);
  Button27->setEnabled(false);
  SetMarquee(ProgressBar4, false);
  ShowFinishMessage(Pane3());
}

void TForm1::Button27Click() {
  state_.stop = true;
}

}  // namespace tessarine
