// TFormUpdateAvailable, the new-version window: created hidden at program start; offers to open
// the product page. UI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessarine {

class TFormUpdateAvailable : public QDialog {
  Q_OBJECT
 public:
  explicit TFormUpdateAvailable(QWidget* parent = nullptr);

  QLabel* Label3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;  // "Yes"
  QPushButton* Button2 = nullptr;  // "No"
};

}  // namespace tessarine
