// The program body: the application, its title, the three windows, the message loop.
#include <QApplication>

#include "engine/Runtime.h"
#include "ui/Form.UpdateAvailable.h"
#include "ui/Unit1.h"
#include "ui/UiPump.h"
#include "ui/uFrmAbout.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessarine"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tessarine"));
  tessarine::InstallUiPump();
  tessarine::TForm1 form1(QApplication::arguments());
  tessarine::TFrmAbout frmAbout;
  tessarine::TFormUpdateAvailable formUpdateAvailable;
  form1.show();
  return QApplication::exec();
}
