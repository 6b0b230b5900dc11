// The Scan URLs page: a text file that lists web pages, one per line; each page is fetched on a
// short-lived worker thread (scan/UrlFetch.h) while this thread keeps the window running, and
// read into the page's result box here. UI thread only.
#pragma once

#include "ui/ScanPage.h"

class QLineEdit;
class QPushButton;

namespace tessarine {

class UrlScanPage : public ScanPage {
  Q_OBJECT
 public:
  explicit UrlScanPage(const ScanPageServices& services);

  // Picks the list file with a file dialog.
  void Browse();
  // Fetches and scans every page that the list names; warns when there is no list. A list that
  // cannot be read escapes to the error box.
  void Scan();
  // Asks the running scan of this page, or of Scan File or Scan Text, to stop.
  void Stop();

  QPushButton* browseButton() const { return browseButton_; }

 private:
  QLineEdit* urlListPathEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
};

}  // namespace tessarine
