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
  ~TFormUpdateAvailable() override;

  void FormCreate();
  void FormKeyPress(QChar key);
  void Button1Click();
  void Button2Click();

  QLabel* Label3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;  // "Yes"
  QPushButton* Button2 = nullptr;  // "No"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one new-version window of the program, while it exists.
extern TFormUpdateAvailable* FormUpdateAvailable;

}  // namespace tessarine
