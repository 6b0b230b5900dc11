// TForm1: Scan Folders: the folder scan on its worker thread.
#include "ui/Unit1.h"

namespace tessarine {

void TForm1::ConnectFolderHandlers() {}

}  // namespace tessarine
