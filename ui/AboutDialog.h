// AboutDialog, the About window: created once, hidden, at program start, and shown modally when
// asked for. UI thread only.
#pragma once

#include "ui/KeyPreviewDialog.h"

class QLabel;

namespace tessarine {

class LinkLabel;

class AboutDialog : public KeyPreviewDialog {
  Q_OBJECT
 public:
  // The licence text is looked up in dataDir (ending in "/"), by default the program's own
  // directory.
  explicit AboutDialog(QWidget* parent = nullptr, const QString& dataDir = QString());
  ~AboutDialog() override;

  // The one About window of the program, while it exists; else nullptr.
  static AboutDialog* Current();

  // Esc closes the window.
  void PreviewKey(QChar key) override;

  QLabel* versionLabel() const { return versionLabel_; }
  LinkLabel* webSiteLink() const { return webSiteLink_; }
  LinkLabel* eulaLink() const { return eulaLink_; }
  LinkLabel* facebookLink() const { return facebookLink_; }
  LinkLabel* twitterLink() const { return twitterLink_; }

 private:
  void OpenWebSite();
  void OpenEula();
  void OpenTwitter();
  void OpenFacebook();

  QString dataDir_;
  QLabel* logo_ = nullptr;
  QLabel* productName_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QLabel* makerLabel_ = nullptr;
  LinkLabel* webSiteLink_ = nullptr;
  LinkLabel* eulaLink_ = nullptr;
  LinkLabel* facebookLink_ = nullptr;
  LinkLabel* twitterLink_ = nullptr;
};

}  // namespace tessarine
