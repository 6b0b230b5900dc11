// Installs PumpUiEvents for the calling (UI) thread: long work on that thread then lets the
// window's pending events run between candidates.
#pragma once

namespace tessarine {

void InstallUiPump();

}  // namespace tessarine
