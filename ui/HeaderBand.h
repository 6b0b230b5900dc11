// The band across the top of the main window: the program's logo, name and line of description,
// and at the right the pictures that open the maker's web site and its pages on Facebook and
// Twitter. The window connects the links. UI thread only.
#pragma once

#include <QWidget>

class QLabel;

namespace tessarine {

class LinkLabel;

class HeaderBand : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderBand(QWidget* parent = nullptr);

  LinkLabel* homepageLink() const { return homepageLink_; }
  LinkLabel* facebookLink() const { return facebookLink_; }
  LinkLabel* twitterLink() const { return twitterLink_; }

 private:
  QLabel* logo_ = nullptr;
  LinkLabel* homepageLink_ = nullptr;
  LinkLabel* facebookLink_ = nullptr;
  LinkLabel* twitterLink_ = nullptr;
};

}  // namespace tessarine
