#include "ui/ResultPane.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/MessageBoxes.h"

namespace tessarine {

namespace {

// Often enough that addresses show as they are found, seldom enough that layout stays cheap.
constexpr int kFlushInterval = 100;

const QString kSelectAll = QStringLiteral("Select All");
const QString kUnselectAll = QStringLiteral("UnSelect All");

// The document separates lines with one character; the box's text ends each line with CR LF.
QString WithCrLf(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

bool WriteWhole(const QString& fileName, const QByteArray& bytes, QString* error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

ResultPane::ResultPane(QPlainTextEdit* box, QPushButton* selectAll, QPushButton* exportButton,
                       QPushButton* clipboard, QPushButton* clear, QFileDialog** saveDialog)
    : box_(box),
      selectAll_(selectAll),
      export_(exportButton),
      clipboard_(clipboard),
      clear_(clear),
      saveDialog_(saveDialog) {
  // Results are never edited, so keeping undo steps would only cost memory.
  box_->document()->setUndoRedoEnabled(false);
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushInterval);
  QObject::connect(&flushTimer_, &QTimer::timeout, box_, [this] { Flush(); });
}

bool ResultPane::Contains(std::string_view address) {
  return index_.Contains(address);
}

void ResultPane::Append(std::string_view address) {
  pending_ += QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
  pending_ += QLatin1Char('\n');
  index_.Insert(address);
  ++lineCount_;
  if (!flushTimer_.isActive()) flushTimer_.start();
}

void ResultPane::Flush() {
  flushTimer_.stop();
  if (pending_.isEmpty()) return;
  QTextCursor cursor(box_->document());
  cursor.movePosition(QTextCursor::End);
  // One edit block: the layout hears of one change, not of one per line.
  cursor.beginEditBlock();
  cursor.insertText(pending_);
  cursor.endEditBlock();
  pending_.clear();
}

QString ResultPane::Text() {
  Flush();
  return WithCrLf(box_->toPlainText());
}

QString ResultPane::SelectedText() {
  Flush();
  return WithCrLf(box_->textCursor().selectedText());
}

bool ResultPane::IsEmpty() const { return lineCount_ == 0 && box_->document()->isEmpty(); }

void ResultPane::ClearBox() {
  pending_.clear();
  flushTimer_.stop();
  box_->clear();
  index_.Clear();
  lineCount_ = 0;
}

void ResultPane::RefreshPaneButtons() {
  Flush();
  const bool hasText = !IsEmpty();
  for (QPushButton* button : {selectAll_, export_, clipboard_, clear_}) {
    button->setEnabled(hasText);
  }
}

void ResultPane::SelectAllClick() {
  Flush();
  QTextCursor cursor(box_->document());
  if (SelectedText() != Text()) {
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    selectAll_->setText(kUnselectAll);
  } else {
    selectAll_->setText(kSelectAll);
  }
  box_->setTextCursor(cursor);
}

void ResultPane::ExportClick(QWidget* owner) {
  if (!*saveDialog_) {
    *saveDialog_ = new QFileDialog(owner);
    (*saveDialog_)->setObjectName(QStringLiteral("SaveDialog1"));
  }
  QFileDialog* dialog = *saveDialog_;
  dialog->setWindowTitle(QStringLiteral("Export Emails to File"));
  dialog->setNameFilter(QStringLiteral("Text file (*.txt)"));
  dialog->setDefaultSuffix(QStringLiteral("txt"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString fileName = dialog->selectedFiles().constFirst();
  const QString selected = SelectedText();
  QString error;
  const bool written = selected.isEmpty() ? WriteWhole(fileName, Text().toUtf8(), &error)
                                          : SaveSelectionToFile(selected, fileName, &error);
  // The results are not saved, and the user must not believe they are.
  if (!written) {
    ShowWarningBox(QStringLiteral("The emails could not be exported to \"%1\": %2")
                       .arg(fileName, error));
  }
}

void ResultPane::ClipboardClick() {
  const QString selected = SelectedText();
  QApplication::clipboard()->setText(selected.isEmpty() ? Text() : selected);
}

void ResultPane::ClearClick() {
  ClearBox();
  RefreshPaneButtons();
  selectAll_->setText(kSelectAll);
}

void ResultPane::Show() {
  RefreshPaneButtons();
  if (IsEmpty()) return;
  const QString selected = SelectedText();
  if (selected.isEmpty()) return;
  selectAll_->setText(selected == Text() ? kUnselectAll : kSelectAll);
}

bool SaveSelectionToFile(const QString& text, const QString& fileName, QString* error) {
  return WriteWhole(fileName, (text + QStringLiteral("\r\n")).toUtf8(), error);
}

}  // namespace tessarine
