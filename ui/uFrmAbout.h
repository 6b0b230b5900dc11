// TFrmAbout, the About window: created once, hidden, at program start, and shown modally when
// asked for. UI thread only.
#pragma once

#include <QDialog>

class QLabel;

namespace tessarine {

class TFrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmAbout(QWidget* parent = nullptr);

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* imgFacebookLike = nullptr;
  QLabel* imgTweet = nullptr;
};

}  // namespace tessarine
