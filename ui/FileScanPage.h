// The Scan File page: one file, read as text (or as the document it is, when the Settings page
// asks for that), into the page's result box on the UI thread. UI thread only.
#pragma once

#include "ui/ScanPage.h"

class QLineEdit;
class QPushButton;

namespace tessarine {

class FileScanPage : public ScanPage {
  Q_OBJECT
 public:
  explicit FileScanPage(const ScanPageServices& services);

  // Picks the file to scan with a file dialog.
  void Browse();
  // Scans the file that the path names; warns when there is none.
  void Scan();
  // Asks the running scan of this page, or of Scan Text or Scan URLs, to stop.
  void Stop();

  QPushButton* browseButton() const { return browseButton_; }

 private:
  QLineEdit* filePathEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
};

}  // namespace tessarine
