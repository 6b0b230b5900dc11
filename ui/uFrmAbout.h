// TFrmAbout, the About window: created once, hidden, at program start, and shown modally when
// asked for. UI thread only.
#pragma once

#include "ui/FormSupport.h"

class QLabel;

namespace tessarine {

class TFrmAbout : public KeyPreviewDialog {
  Q_OBJECT
 public:
  // The licence text is looked up in dataDir (ending in "/"), by default the program's own
  // directory.
  explicit TFrmAbout(QWidget* parent = nullptr, const QString& dataDir = QString());
  ~TFrmAbout() override;

  void FormKeyPress(QChar key) override;
  void Label3Click();
  void Label4Click();
  void imgTweetClick();
  void imgFacebookLikeClick();

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label2 = nullptr;
  LinkLabel* Label3 = nullptr;
  LinkLabel* Label4 = nullptr;
  LinkLabel* imgFacebookLike = nullptr;
  LinkLabel* imgTweet = nullptr;

 private:
  QString dataDir_;
};

// The one About window of the program, while it exists.
extern TFrmAbout* FrmAbout;

}  // namespace tessarine
