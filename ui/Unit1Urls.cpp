// TForm1: Scan URLs: the URL list scan. The pages are fetched one at a time on a worker thread
// (scan/UrlFetch.h) while this thread keeps the window running; extraction runs here.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <stdexcept>

#include "engine/TextFile.h"
#include "scan/UrlFetch.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/UiText.h"
#include "ui/Unit1.h"

namespace tessarine {

void TForm1::ConnectUrlHandlers() {
  OnClick(Button8, &TForm1::Button8Click);
  OnClick(Button25, &TForm1::Button25Click);
  OnClick(Button28, &TForm1::Button28Click);
}

void TForm1::Button8Click() {
  QFileDialog dialog(this, QStringLiteral("Select List of URLs"));
  dialog.setObjectName(QStringLiteral("OpenDialog2"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QStringLiteral("Text file (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    Edit4->setText(dialog.selectedFiles().constFirst());
  }
}

void TForm1::Button25Click() {
  state_.stop = false;
  // The path is taken as typed: unlike Scan File, a space around it is part of the name.
  const std::string path = LocalPath(Edit4->text());
  if (!FileExists(path)) {
    ShowWarningBox(QStringLiteral("File does not exist!"));
    return;
  }
  Button25->setEnabled(false);
  Button28->setEnabled(true);
  const TextFileLines list = ReadTextFileLines(path, state_.pump);
  if (!list.ok() || list.value().empty()) {
    Button25->setEnabled(true);
    Button28->setEnabled(false);
    // The failure escapes the handler, as it would from the list reader, to reach the
    // application's standard error box once the buttons are back.
    if (!list.ok()) throw std::runtime_error(list.error() + ".");
    return;
  }
  Button8->setEnabled(false);
  Pane5().ClearBox();
  SetMarquee(ProgressBar1, true);
  const bool readDocuments = CheckBox9->isChecked();
  ScanUrlListLines(
      list.value(), Pane5(),
      [this, readDocuments](const std::string& url) {
        return FetchUrlInWorker(url, state_.pump, &state_.closing, readDocuments);
      },
      state_.PageScan(), readDocuments);
  Pane5().RefreshPaneButtons();
  SetMarquee(ProgressBar1, false);
  Button8->setEnabled(true);
  Button25->setEnabled(true);
  Button28->setEnabled(false);
  ShowFinishMessage(Pane5());
}

void TForm1::Button28Click() {
  state_.stop = true;
}

}  // namespace tessarine
