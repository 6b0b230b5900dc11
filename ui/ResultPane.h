// ResultPane: a scan page's read-only result box with its Select All, Export, Clipboard and Clear
// buttons. It is also the AddressSink of its page's scans: the box holds one address per line,
// every line ended by CR LF, and a case-folded index beside it answers Contains without walking
// the lines and is emptied with the box. New lines reach the widget in batches, a few times a
// second while a scan runs (one insertion per line would cost more than the scan); everything
// that reads the box brings it up to date first. UI thread only.
#pragma once

#include <QString>
#include <QTimer>
#include <string_view>

#include "engine/AddressIndex.h"
#include "engine/Extract.h"

class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tessarine {

class ResultPane : public AddressSink {
 public:
  ResultPane(QPlainTextEdit* box, QPushButton* selectAll, QPushButton* exportButton,
             QPushButton* clipboard, QPushButton* clear, QFileDialog** saveDialog);

  // AddressSink: a line equal to the address with letter case ignored; a new last line.
  bool Contains(std::string_view address) override;
  void Append(std::string_view address) override;

  // The box's text as the program counts it: every line followed by CR LF.
  QString Text();
  // The selected part of that text.
  QString SelectedText();
  int LineCount() const { return lineCount_; }
  bool IsEmpty() const;
  // Empties the box and its index; the buttons are left as they are.
  void ClearBox();
  // Puts the lines appended since the last flush into the widget.
  void Flush();

  // Enables each of the four buttons when the box holds text, else disables it.
  void RefreshPaneButtons();
  void SelectAllClick();
  void ExportClick(QWidget* owner);
  void ClipboardClick();
  void ClearClick();
  // The page was shown: refresh the buttons and bring the Select All caption in step.
  void Show();

  QPlainTextEdit* box() const { return box_; }
  QPushButton* selectAllButton() const { return selectAll_; }

 private:
  QPlainTextEdit* box_;
  QPushButton* selectAll_;
  QPushButton* export_;
  QPushButton* clipboard_;
  QPushButton* clear_;
  QFileDialog** saveDialog_;  // the window's one save dialog, shared by the four panes
  AddressIndex index_;
  int lineCount_ = 0;
  QString pending_;   // lines appended but not yet in the widget, each ended by "\n"
  QTimer flushTimer_;
};

// Writes the text and one CR LF to the file, replacing it whole. Gives false and the system's
// reason when the file cannot be written; the old file then stays as it was.
bool SaveSelectionToFile(const QString& text, const QString& fileName, QString* error = nullptr);

}  // namespace tessarine
