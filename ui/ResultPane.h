// ResultPane: a scan page's read-only result box with its Select All, Export, Clipboard and Clear
// buttons. It is also the AddressSink of its page's scans: the box holds one address per line,
// every line ended by CR LF, and a case-folded index beside it answers Contains without walking
// the lines and is emptied with the box. UI thread only.
#pragma once

#include <QString>
#include <span>
#include <string_view>

#include "engine/AddressIndex.h"
#include "engine/Extract.h"

class QFileDialog;
class QPushButton;
class QWidget;

namespace tessarine {

class ExportWriter;
class ResultBox;

class ResultPane : public AddressSink {
 public:
  ResultPane(ResultBox* box, QPushButton* selectAll, QPushButton* exportButton,
             QPushButton* clipboard, QPushButton* clear, QFileDialog** saveDialog,
             ExportWriter* exports);

  // AddressSink: a line equal to the address with letter case ignored; a new last line.
  bool Contains(std::string_view address) override;
  void Append(std::string_view address) override;
  void Prefetch(std::span<const std::string_view> addresses) override;
  // A new last line that the caller knows the box does not hold, letter case ignored. The index
  // learns of it when it is next asked, so that a scan which knows its answers pays no lookups.
  void AppendNew(std::string_view address);

  // The box's text as the program counts it: every line followed by CR LF.
  QString Text() const;
  // The selected part of that text.
  QString SelectedText() const;
  int LineCount() const;
  bool IsEmpty() const;
  // Empties the box and its index; the buttons are left as they are.
  void ClearBox();

  // Enables each of the four buttons when the box holds text, else disables it.
  void RefreshButtons();

  // The four buttons' commands.
  // Selects the whole text, or nothing when the whole text is selected already.
  void ToggleSelectAll();
  // Writes the selection and a line break, or the whole text, to a file the user picks; the
  // export dialog is owner's.
  void Export(QWidget* owner);
  // Puts the selection, or the whole text, on the clipboard.
  void CopyToClipboard();
  // Empties the box, disables the buttons and resets the Select All caption.
  void Clear();

  // The page was shown: refresh the buttons and bring the Select All caption in step.
  void Shown();

 private:
  ResultBox* box_;
  QPushButton* selectAll_;
  QPushButton* export_;
  QPushButton* clipboard_;
  QPushButton* clear_;
  QFileDialog** saveDialog_;  // the window's one save dialog, shared by the four panes
  ExportWriter* exports_;     // the window's one writer of exports, shared too
  void CatchUpIndex();

  AddressIndex index_;
  qsizetype indexedLines_ = 0;  // the box's first lines, which the index holds
};

// The folder the Export dialog opens in: lastFolder, else the user's documents folder, else the
// home folder, the first of them that exists and can be written (the temporary folder when none
// can).
QString ExportStartFolder(const QString& lastFolder);

// Writes the text and one CR LF to the file, replacing it whole. Gives false and the system's
// reason when the file cannot be written; the old file then stays as it was.
bool SaveSelectionToFile(const QString& text, const QString& fileName, QString* error = nullptr);

}  // namespace tessarine
