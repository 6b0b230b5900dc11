#include "ui/Form.UpdateAvailable.h"

#include <QLabel>
#include <QPushButton>

namespace tessarine {

TFormUpdateAvailable::TFormUpdateAvailable(QWidget* parent) : QDialog(parent) {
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
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tessarine
