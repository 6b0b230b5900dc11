/*
 * Lays out a fixed-height coloured band: the logo, the title over its subtitle, and three link
 * pictures pushed to the right edge. The widgets are made without a parent and pass to the band
 * when its layout takes them in.
 */
#include "ui/HeaderBand.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/LinkLabel.h"

namespace tessarine {

namespace {

// The hint doubles as the accessible name, since a pixmap gives a screen reader no text to read.
LinkLabel* HeaderPicture(const char* name, const QString& hint, const QPixmap& pixmap) {
  auto* picture = new LinkLabel;
  picture->setObjectName(QString::fromLatin1(name));
  picture->setPixmap(pixmap);
  picture->setFixedSize(31, 33);
  picture->setToolTip(hint);
  picture->setAccessibleName(hint);
  return picture;
}

}  // namespace

HeaderBand::HeaderBand(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("headerBand"));
  setFixedHeight(75);
  // Without this a plain child widget would not paint the Window colour set below.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(77, 96, 148));
  // The labels inherit the band's palette, so the titles are drawn in white.
  colours.setColor(QPalette::WindowText, Qt::white);
  setPalette(colours);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  logo_ = new QLabel;
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setAccessibleName(QStringLiteral("Orvandel Tessarine logo"));
  // With margins of 8 above and below, the band's height of 75 leaves 59 pixels, enough for the
  // 56-pixel badge.
  logo_->setPixmap(Badge(QStringLiteral("@"), QColor(230, 120, 40), QSize(56, 56)));
  layout->addWidget(logo_);
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Orvandel Tessarine"));
  QFont titleFont(QStringLiteral("Tahoma"));
  titleFont.setPixelSize(21);
  title->setFont(titleFont);
  auto* subtitle = new QLabel(QStringLiteral("Extract emails from files, URLs, text"));
  QFont subtitleFont(QStringLiteral("Tahoma"));
  subtitleFont.setPixelSize(13);
  subtitle->setFont(subtitleFont);
  titles->addWidget(title);
  titles->addWidget(subtitle);
  layout->addLayout(titles);
  layout->addStretch();
  homepageLink_ = HeaderPicture("homepageLink", QStringLiteral("Homepage"),
                                Badge(QStringLiteral("H"), QColor(40, 150, 90), QSize(31, 33)));
  facebookLink_ =
      HeaderPicture("facebookLink", QStringLiteral("Facebook"), FacebookBadge(QSize(31, 33)));
  twitterLink_ =
      HeaderPicture("twitterLink", QStringLiteral("Twitter"), TwitterBadge(QSize(31, 33)));
  layout->addWidget(homepageLink_);
  layout->addWidget(facebookLink_);
  layout->addWidget(twitterLink_);
}

}  // namespace tessarine
