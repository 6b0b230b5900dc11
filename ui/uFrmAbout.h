// TFrmAbout, the About window: created once, hidden, at program start, and shown modally when
// asked for. UI thread only.
#pragma once

#include <QDialog>

class QLabel;

namespace tessarine {

class TFrmAbout : public QDialog {
  Q_OBJECT
 public:
  // The licence text is looked up in dataDir (ending in "/"), by default the program's own
  // directory.
  explicit TFrmAbout(QWidget* parent = nullptr, const QString& dataDir = QString());
  ~TFrmAbout() override;

  void FormCreate();
  void FormKeyPress(QChar key);
  void Label3Click();
  void Label4Click();
  void imgTweetClick();
  void imgFacebookLikeClick();

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* imgFacebookLike = nullptr;
  QLabel* imgTweet = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString dataDir_;
};

// The one About window of the program, while it exists.
extern TFrmAbout* FrmAbout;

}  // namespace tessarine
