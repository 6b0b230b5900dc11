/*
 * Builds the whole About window in the constructor, a white band above a column of texts and
 * links, and keeps a file-wide pointer to it that Current() hands out. NamedLabel makes the
 * labels, and each link's activated signal leads to one of the Open methods. These read the web
 * addresses from Maker() when the link is used, while the licence is opened as a document with
 * dataDir_. The destructor clears the shared pointer, so Current() has to be asked anew instead of
 * its result being kept.
 */
#include "ui/AboutDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/LinkLabel.h"
#include "ui/Shell.h"
#include "update/MakerSites.h"

namespace tessarine {

namespace {

// The one About window, while it exists.
AboutDialog* current = nullptr;

// The label has no parent yet: the caller must put it in a layout of the dialog, which then gives
// it an owner. Links name their type, as in NamedLabel<LinkLabel>.
template <typename Label = QLabel>
Label* NamedLabel(const char* name, const QString& text, bool bold) {
  auto* label = new Label;
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  // Keeps Qt from guessing at rich text, so a caption with angle brackets shows as written.
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, const QString& dataDir)
    : KeyPreviewDialog(parent), dataDir_(dataDir) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(464, 298);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  auto* band = new QWidget;
  band->setFixedHeight(53);
  // A child widget does not fill its background by default, and the white set below would not
  // show.
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Qt::white);
  band->setPalette(palette);
  auto* bandLayout = new QHBoxLayout(band);
  // The logo label has no margin of its own, so the band supplies all 42 pixels.
  bandLayout->setContentsMargins(42, 0, 0, 0);
  logo_ = NamedLabel("logo", QStringLiteral("Orvandel Tessarine"), true);
  logo_->setFixedSize(154, 31);
  bandLayout->addWidget(logo_);
  bandLayout->addStretch();
  auto line = [] {
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    return separator;
  };
  layout->addWidget(line());
  layout->addWidget(band);
  layout->addWidget(line());
  // Each text keeps a few pixels of room around it for the link's focus frame; the body's
  // margin gives them back, so that every text still starts 42 pixels from the left.
  constexpr int kFrameRoom = 3;
  auto* body = new QVBoxLayout;
  body->setContentsMargins(42 - kFrameRoom, 8, 12, 0);
  productName_ = NamedLabel("productName", QStringLiteral("Orvandel Tessarine"), true);
  // Starting from the label's own font keeps the bold set by NamedLabel.
  QFont titleFont = productName_->font();
  titleFont.setPixelSize(13);
  productName_->setFont(titleFont);
  versionLabel_ =
      NamedLabel("versionLabel", QStringLiteral("Version 1.2.0.0 (22 September 2018)"), true);
  makerLabel_ = NamedLabel("makerLabel", QStringLiteral("Made by Orvandel"), true);
  webSiteLink_ = NamedLabel<LinkLabel>("webSiteLink", Maker().webHost, true);
  eulaLink_ = NamedLabel<LinkLabel>("eulaLink", QStringLiteral("End User License Agreement"), true);
  for (LinkLabel* link : {webSiteLink_, eulaLink_}) {
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette linkPalette = link->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    link->setPalette(linkPalette);
  }
  // These two start with no text because a label shows either text or a picture, and the badges
  // set below are pictures.
  facebookLink_ = NamedLabel<LinkLabel>("facebookLink", QString(), false);
  twitterLink_ = NamedLabel<LinkLabel>("twitterLink", QString(), false);
  facebookLink_->setPixmap(FacebookBadge(QSize(36, 33)));
  twitterLink_->setPixmap(TwitterBadge(QSize(36, 33)));
  auto* pictures = new QHBoxLayout;
  // The pictures have no inner margin, so the row adds the frame room itself: 39 + 3 = 42 pixels
  // from the left, in line with the texts.
  pictures->setContentsMargins(kFrameRoom, 0, 0, 0);
  for (LinkLabel* picture : {facebookLink_, twitterLink_}) {
    picture->setFixedSize(36, 33);
    pictures->addWidget(picture);
  }
  // A picture gives a screen reader no words, so the names are set by hand.
  facebookLink_->setAccessibleName(QStringLiteral("Facebook"));
  twitterLink_->setAccessibleName(QStringLiteral("Twitter"));
  pictures->addStretch();
  for (QLabel* text : {productName_, versionLabel_, makerLabel_}) {
    text->setContentsMargins(kFrameRoom, 0, kFrameRoom, 0);
    body->addWidget(text);
  }
  // A link is as wide as its text, so that its focus frame goes round the text alone.
  for (QLabel* link : {webSiteLink_, eulaLink_}) {
    link->setContentsMargins(kFrameRoom, 2, kFrameRoom, 2);
    body->addWidget(link, 0, Qt::AlignLeft);
  }
  body->addLayout(pictures);
  layout->addLayout(body);
  layout->addStretch();
  connect(webSiteLink_, &LinkLabel::activated, this, &AboutDialog::OpenWebSite);
  connect(eulaLink_, &LinkLabel::activated, this, &AboutDialog::OpenEula);
  connect(twitterLink_, &LinkLabel::activated, this, &AboutDialog::OpenTwitter);
  connect(facebookLink_, &LinkLabel::activated, this, &AboutDialog::OpenFacebook);
  current = this;
  EnableKeyPreview();
}

AboutDialog::~AboutDialog() {
  // A dialog made later takes over the pointer; destroying an older one must then leave it alone.
  if (current == this) current = nullptr;
}

AboutDialog* AboutDialog::Current() {
  return current;
}

void AboutDialog::PreviewKey(QChar key) {
  // 27 is the character code of Esc; other keys do nothing here.
  if (key.unicode() == 27) close();
}

void AboutDialog::OpenWebSite() {
  OpenWebPage(Maker().webSite);
}

void AboutDialog::OpenEula() {
  OpenDocument(dataDir_, QStringLiteral("Eula.txt"));
}

void AboutDialog::OpenTwitter() {
  OpenWebPage(Maker().twitter);
}

void AboutDialog::OpenFacebook() {
  OpenWebPage(Maker().facebook);
}

}  // namespace tessarine
