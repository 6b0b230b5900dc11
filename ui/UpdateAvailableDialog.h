// UpdateAvailableDialog, the new-version window: created hidden at program start; offers to open
// the product page. Yes (or Enter) accepts it; No, Esc and the title bar's close reject it.
// UI thread only.
#pragma once

#include "ui/KeyPreviewDialog.h"

class QLabel;
class QPushButton;

namespace tessarine {

class UpdateAvailableDialog : public KeyPreviewDialog {
  Q_OBJECT
 public:
  explicit UpdateAvailableDialog(QWidget* parent = nullptr);
  ~UpdateAvailableDialog() override;

  // The one new-version window of the program, while it exists; else nullptr.
  static UpdateAvailableDialog* Current();

  void PreviewKey(QChar key) override;

  // "New Version Available", followed before each showing by the version found.
  QLabel* headline() const { return headline_; }
  QPushButton* yesButton() const { return yesButton_; }
  QPushButton* noButton() const { return noButton_; }

 private:
  QLabel* headline_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* question_ = nullptr;
  QPushButton* yesButton_ = nullptr;
  QPushButton* noButton_ = nullptr;
};

}  // namespace tessarine
