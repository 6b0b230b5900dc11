// The Scan Text page: the text typed or pasted into its input box, scanned into the page's
// result box on the UI thread. UI thread only.
#pragma once

#include "ui/ScanPage.h"

class QPlainTextEdit;

namespace tessarine {

class TextScanPage : public ScanPage {
  Q_OBJECT
 public:
  explicit TextScanPage(const ScanPageServices& services);

  // Scans the input box's text; a blank text does nothing at all.
  void Scan();
  // Asks the running scan of this page, or of Scan File or Scan URLs, to stop.
  void Stop();

  QPlainTextEdit* textInput() const { return textInput_; }

 private:
  QPlainTextEdit* textInput_ = nullptr;
};

}  // namespace tessarine
