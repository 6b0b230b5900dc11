/*
 * Builds a small fixed-size dialog that asks whether to open the download page and gives the
 * answer as its dialog result: accepted for Yes, rejected for No or Esc. The constructor makes the
 * controls, records the window in the global pointer and turns on key preview last; the destructor
 * clears that pointer.
 */
#include "ui/Form.UpdateAvailable.h"

#include <QLabel>
#include <QPushButton>

namespace tessarine {

// Null until a window is constructed, and again once the recorded one is destroyed.
TFormUpdateAvailable* FormUpdateAvailable = nullptr;

TFormUpdateAvailable::TFormUpdateAvailable(QWidget* parent) : KeyPreviewDialog(parent) {
  setObjectName(QStringLiteral("FormUpdateAvailable"));
  setWindowTitle(QStringLiteral("New Version Available"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(425, 191);
  Label3 = new QLabel(QStringLiteral("New Version Available"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setTextFormat(Qt::PlainText);
  QFont bold = Label3->font();
  bold.setBold(true);
  bold.setPointSize(10);
  Label3->setFont(bold);
  Label3->setMinimumWidth(143);
  Label3->move(24, 24);
  Label1 = new QLabel(QStringLiteral("A new version of Tessarine is available."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(24, 56);
  Label2 = new QLabel(QStringLiteral("Do you want to open the web page to download it?"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(24, 85);
  Button1 = new QPushButton(QStringLiteral("Yes"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(24, 120, 105, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("No"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(140, 120, 105, 25);
  setTabOrder(Button1, Button2);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormUpdateAvailable = this;
  // Comes after the controls are made: preview is installed only on the children that exist at
  // this moment.
  FormCreate();
}

TFormUpdateAvailable::~TFormUpdateAvailable() {
  // Leaves the pointer alone when a later window has taken it over.
  if (FormUpdateAvailable == this) FormUpdateAvailable = nullptr;
}

// Closing by Esc or by the title bar gives Cancel, as No does.
void TFormUpdateAvailable::FormKeyPress(QChar key) {
  if (key.unicode() == 27) reject();
}

void TFormUpdateAvailable::Button1Click() {
  accept();
}

void TFormUpdateAvailable::Button2Click() {
  reject();
}

}  // namespace tessarine
