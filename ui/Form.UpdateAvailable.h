// TFormUpdateAvailable, the new-version window: created hidden at program start; offers to open
// the product page. UI thread only.
#pragma once

#include "ui/FormSupport.h"

class QLabel;
class QPushButton;

namespace tessarine {

class TFormUpdateAvailable : public KeyPreviewDialog {
  Q_OBJECT
 public:
  explicit TFormUpdateAvailable(QWidget* parent = nullptr);
  ~TFormUpdateAvailable() override;

  void FormKeyPress(QChar key) override;
  void Button1Click();
  void Button2Click();

  QLabel* Label3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;  // "Yes"
  QPushButton* Button2 = nullptr;  // "No"
};

// The one new-version window of the program, while it exists.
extern TFormUpdateAvailable* FormUpdateAvailable;

}  // namespace tessarine
