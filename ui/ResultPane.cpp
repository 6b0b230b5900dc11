#include "ui/ResultPane.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "ui/ExportWriter.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultBox.h"

namespace tessarine {

namespace {

const QString kSelectAll = QStringLiteral("Select All");
const QString kUnselectAll = QStringLiteral("UnSelect All");

// The file of the last export, kept on the window's one dialog, which lives as long as the
// window: for this run only, since the settings store holds numbers alone.
const char kLastExport[] = "lastExport";

bool IsWritableFolder(const QString& folder) {
  const QFileInfo info(folder);
  return !folder.isEmpty() && info.isDir() && info.isWritable();
}

}  // namespace

QString ExportStartFolder(const QString& lastFolder) {
  // Never the working folder, which a launcher may have set to wherever the program lives.
  for (const QString& folder :
       {lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QDir::homePath()}) {
    if (IsWritableFolder(folder)) return QDir::cleanPath(folder);
  }
  return QDir::tempPath();
}

ResultPane::ResultPane(ResultBox* box, QPushButton* selectAll, QPushButton* exportButton,
                       QPushButton* clipboard, QPushButton* clear, QFileDialog** saveDialog,
                       ExportWriter* exports)
    : box_(box),
      selectAll_(selectAll),
      export_(exportButton),
      clipboard_(clipboard),
      clear_(clear),
      saveDialog_(saveDialog),
      exports_(exports) {}

bool ResultPane::Contains(std::string_view address) {
  CatchUpIndex();
  return index_.Contains(address);
}

void ResultPane::Append(std::string_view address) {
  CatchUpIndex();
  box_->AppendLine(address);
  index_.Insert(address);
  indexedLines_ = box_->LineCount();
}

void ResultPane::Prefetch(std::span<const std::string_view> addresses) {
  index_.Prefetch(addresses);
}

void ResultPane::AppendNew(std::string_view address) {
  box_->AppendLine(address);
}

void ResultPane::CatchUpIndex() {
  for (; indexedLines_ < box_->LineCount(); ++indexedLines_) {
    const QByteArray line = box_->Line(indexedLines_).toUtf8();
    index_.Insert(std::string_view(line.constData(), static_cast<size_t>(line.size())));
  }
}

QString ResultPane::Text() const {
  return box_->Text();
}

QString ResultPane::SelectedText() const {
  return box_->SelectedText();
}

int ResultPane::LineCount() const {
  return static_cast<int>(box_->LineCount());
}

bool ResultPane::IsEmpty() const {
  return box_->Size() == 0;
}

void ResultPane::ClearBox() {
  box_->Clear();
  index_.Clear();
  indexedLines_ = 0;
}

void ResultPane::RefreshButtons() {
  const bool hasText = !IsEmpty();
  for (QPushButton* button : {selectAll_, export_, clipboard_, clear_}) {
    button->setEnabled(hasText);
  }
}

void ResultPane::ToggleSelectAll() {
  if (!box_->AllSelected()) {
    box_->SelectAll();
    selectAll_->setText(kUnselectAll);
  } else {
    box_->SetSelection(0, 0);
    selectAll_->setText(kSelectAll);
  }
}

void ResultPane::Export(QWidget* owner) {
  if (!*saveDialog_) {
    *saveDialog_ = new QFileDialog(owner);
    (*saveDialog_)->setObjectName(QStringLiteral("exportDialog"));
  }
  QFileDialog* dialog = *saveDialog_;
  dialog->setWindowTitle(QStringLiteral("Export Emails to File"));
  dialog->setNameFilter(QStringLiteral("Text file (*.txt)"));
  dialog->setDefaultSuffix(QStringLiteral("txt"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  // Opens in the folder last exported to while it can be written, with the name chosen last.
  const QFileInfo last(dialog->property(kLastExport).toString());
  const QString folder = ExportStartFolder(last.fileName().isEmpty() ? QString() : last.path());
  dialog->setDirectory(folder);
  dialog->selectFile(last.fileName().isEmpty() ? QString() : folder + '/' + last.fileName());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString fileName = dialog->selectedFiles().constFirst();
  dialog->setProperty(kLastExport, QFileInfo(fileName).absoluteFilePath());
  // The selected text and a line break, as SaveSelectionToFile writes it; or the whole text.
  // What the box holds now is written, straight from its blocks, while the window goes on.
  const bool selected = box_->SelectionLength() > 0;
  Utf8Part part = selected ? box_->Utf8(box_->SelectionStart(), box_->SelectionLength())
                           : box_->Utf8(0, box_->Size());
  // The results are not saved, and the user must not believe they are.
  exports_->Write(std::move(part), selected, fileName, [fileName](const QString& error) {
    ShowWarningBox(
        QStringLiteral("The emails could not be exported to \"%1\": %2").arg(fileName, error));
  });
}

void ResultPane::CopyToClipboard() {
  if (box_->SelectionLength() > 0) {
    box_->CopyToClipboard(box_->SelectionStart(), box_->SelectionLength());
  } else {
    box_->CopyToClipboard(0, box_->Size());
  }
}

void ResultPane::Clear() {
  ClearBox();
  RefreshButtons();
  selectAll_->setText(kSelectAll);
}

void ResultPane::Shown() {
  RefreshButtons();
  if (box_->SelectionLength() == 0) return;
  selectAll_->setText(box_->AllSelected() ? kUnselectAll : kSelectAll);
}

bool SaveSelectionToFile(const QString& text, const QString& fileName, QString* error) {
  const QByteArray bytes = (text + QStringLiteral("\r\n")).toUtf8();
  return WriteWhole(
      fileName, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, error);
}

}  // namespace tessarine
