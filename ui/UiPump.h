// The pump of the window's events: long work on the UI thread runs it between candidates, files
// and pages, so that the window stays responsive and its Stop buttons are seen.
#pragma once

#include "engine/EventPump.h"

namespace tessarine {

// A pump for the calling (UI) thread that runs Qt's pending events, at most every few
// milliseconds; on any other thread it does nothing.
EventPump UiEventPump();

}  // namespace tessarine
