/*
 * Builds the About window in code and connects its two text links and two picture links to the
 * maker's pages and the licence text. The constructor creates the labels, nests them in layouts
 * that take ownership, and then publishes the window through the global FrmAbout, which the
 * destructor clears. Each link click ends in OpenWebPage or OpenDocument, and Esc closes the
 * window.
 */
#include "ui/uFrmAbout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/Shell.h"
#include "update/MakerSites.h"

namespace tessarine {

// Null before construction and after destruction, so users of it test it first, as
// TForm1::About1Click does.
TFrmAbout* FrmAbout = nullptr;

namespace {

// Makes a QLabel by default, or a LinkLabel where the text must react to clicks. The label is
// created without a parent; it gets one when its layout is attached to a widget, so each result
// has to be added to a layout.
template <typename Label = QLabel>
Label* NamedLabel(const char* name, const QString& text, bool bold) {
  auto* label = new Label;
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  return label;
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent, const QString& dataDir)
    : KeyPreviewDialog(parent), dataDir_(dataDir) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(464, 298);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  auto* band = new QWidget;
  band->setFixedHeight(53);
  // A child widget does not paint its palette's Window colour by default; without this the white
  // set below would not show.
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Qt::white);
  band->setPalette(palette);
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(42, 0, 0, 0);
  Image1 = NamedLabel("Image1", QStringLiteral("Orvandel Tessarine"), true);
  Image1->setFixedSize(154, 31);
  bandLayout->addWidget(Image1);
  bandLayout->addStretch();
  // Returns a new frame on each call, because one widget cannot stand in two places of a layout.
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
  // The sum is 39 pixels here plus 3 inside each label, which makes 42 and lines the texts up with
  // the title in the band above.
  body->setContentsMargins(42 - kFrameRoom, 8, 12, 0);
  Label1 = NamedLabel("Label1", QStringLiteral("Orvandel Tessarine"), true);
  QFont titleFont = Label1->font();
  titleFont.setPixelSize(13);
  Label1->setFont(titleFont);
  Label7 = NamedLabel("Label7", QStringLiteral("Version 1.2.0.0 (22 September 2018)"), true);
  Label2 = NamedLabel("Label2", QStringLiteral("Made by Orvandel"), true);
  Label3 = NamedLabel<LinkLabel>("Label3", Maker().webHost, true);
  Label4 = NamedLabel<LinkLabel>("Label4", QStringLiteral("End User License Agreement"), true);
  for (LinkLabel* link : {Label3, Label4}) {
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette linkPalette = link->palette();
    // WindowText is the role a label draws its text with, so this colours the link and leaves its
    // background alone.
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    link->setPalette(linkPalette);
  }
  imgFacebookLike = NamedLabel<LinkLabel>("imgFacebookLike", QString(), false);
  imgTweet = NamedLabel<LinkLabel>("imgTweet", QString(), false);
  imgFacebookLike->setPixmap(FacebookBadge(QSize(36, 33)));
  imgTweet->setPixmap(TwitterBadge(QSize(36, 33)));
  auto* pictures = new QHBoxLayout;
  // The badges have a fixed size and no inner margin, so the row itself adds the 3 pixels: 39 + 3
  // = 42 again.
  pictures->setContentsMargins(kFrameRoom, 0, 0, 0);
  for (LinkLabel* picture : {imgFacebookLike, imgTweet}) {
    picture->setFixedSize(36, 33);
    pictures->addWidget(picture);
  }
  // The badges carry no text, so a screen reader needs these names to announce them.
  imgFacebookLike->setAccessibleName(QStringLiteral("Facebook"));
  imgTweet->setAccessibleName(QStringLiteral("Twitter"));
  pictures->addStretch();
  for (QLabel* text : {Label1, Label7, Label2}) {
    text->setContentsMargins(kFrameRoom, 0, kFrameRoom, 0);
    body->addWidget(text);
  }
  // A link is as wide as its text, so that its focus frame goes round the text alone.
  for (QLabel* link : {Label3, Label4}) {
    link->setContentsMargins(kFrameRoom, 2, kFrameRoom, 2);
    body->addWidget(link, 0, Qt::AlignLeft);
  }
  body->addLayout(pictures);
  layout->addLayout(body);
  layout->addStretch();
  OnLabelClick(Label3, [this] { Label3Click(); });
  OnLabelClick(Label4, [this] { Label4Click(); });
  OnLabelClick(imgTweet, [this] { imgTweetClick(); });
  OnLabelClick(imgFacebookLike, [this] { imgFacebookLikeClick(); });
  FrmAbout = this;
  FormCreate();
}

TFrmAbout::~TFrmAbout() {
  // Clears the global only if it still points here, so destroying an older window does not hide a
  // newer one from its users.
  if (FrmAbout == this) FrmAbout = nullptr;
}

void TFrmAbout::FormKeyPress(QChar key) {
  // 27 is the character code of Esc; close() takes the same path as the title bar's button.
  if (key.unicode() == 27) close();
}

void TFrmAbout::Label3Click() {
  OpenWebPage(Maker().webSite);
}

void TFrmAbout::Label4Click() {
  OpenDocument(dataDir_, QStringLiteral("Eula.txt"));
}

void TFrmAbout::imgTweetClick() {
  OpenWebPage(Maker().twitter);
}

void TFrmAbout::imgFacebookLikeClick() {
  OpenWebPage(Maker().facebook);
}

}  // namespace tessarine
