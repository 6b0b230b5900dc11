// The program body: the application, its title, the three windows, the message loop.
#include <QApplication>
#include <cstdlib>

#include "engine/Runtime.h"
#include "ui/Form.UpdateAvailable.h"
#include "ui/MessageBoxes.h"
#include "ui/UiPump.h"
#include "ui/Unit1.h"
#include "ui/uFrmAbout.h"
#include "update/uUpdateCheck.h"

namespace {

int Run(int argc, char** argv) {
  QApplication application(argc, argv);
  tessarine::SetApplicationTitle();
  tessarine::InstallUiPump();
  tessarine::TForm1 form1(QApplication::arguments());
  tessarine::TFrmAbout frmAbout;
  tessarine::TFormUpdateAvailable formUpdateAvailable;
  form1.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  // The program does not wait for an update check still asking the server: everything it keeps
  // is written by now, and the exit-time clean-up of the TLS library must not run under the
  // worker's feet.
  if (tessarine::RunningUpdateChecks() > 0) std::_Exit(code);
  return code;
}
