// TForm1: The update check, the SendTo shortcut, links and the About window.
#include "ui/Unit1.h"

namespace tessarine {

void TForm1::ConnectUpdateHandlers() {}

}  // namespace tessarine
