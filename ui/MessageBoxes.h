// The program's message boxes, captioned with the application title unless told otherwise, and
// kept above other windows. Text from outside (paths, entries, server text) is always shown as
// plain text.
// UI thread only.
#pragma once

#include <QString>

#include "engine/Result.h"

namespace tessarine {

inline constexpr char kApplicationTitle[] = "Tessarine";

// Names the running application after its title. It sets no display name on purpose: the
// platform would add one to every window's caption ("Orvandel Tessarine v1.2 — Tessarine"),
// and each window's caption is its own.
void SetApplicationTitle();

void ShowWarningBox(const QString& text,
                    const QString& caption = QString::fromLatin1(kApplicationTitle));
void ShowInfoBox(const QString& text,
                 const QString& caption = QString::fromLatin1(kApplicationTitle));
// The application's standard error box, for the few errors that escape a handler.
void ShowErrorBox(const QString& text);

// How a failure of the engine or the scan sources reaches the user, in one place: a handler
// raises it here, and the window's one HandlerGuard (ui/HandlerGuard.h) shows its text in the
// error box, or, during start-up, ends start-up with it. Does nothing on success.
void ThrowIfFailed(const Status& status);

}  // namespace tessarine
