// TForm1: Scan URLs: the URL list scan.
#include "ui/Unit1.h"

namespace tessarine {

void TForm1::ConnectUrlHandlers() {}

}  // namespace tessarine
