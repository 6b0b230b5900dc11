#!/usr/bin/python3
# A screen reader's ear for the window's scale benchmark: registers for the text and caret events
# that a screen reader follows, so that the window's accessibility bridge sends them, and counts
# what arrives. Prints the count and the characters inserted when it is ended (SIGTERM).
import signal
import sys

import pyatspi

events = 0
inserted = 0
deleted = 0


def on_event(event):
    global events, inserted, deleted
    events += 1
    if event.type.startswith("object:text-changed:insert"):
        inserted += event.detail2
    elif event.type.startswith("object:text-changed:delete"):
        deleted += event.detail2


def finish(*_):
    print(f"listener events={events} inserted_chars={inserted} deleted_chars={deleted}", flush=True)
    pyatspi.Registry.stop()
    sys.exit(0)


signal.signal(signal.SIGTERM, finish)
pyatspi.Registry.registerEventListener(
    on_event, "object:text-changed", "object:text-caret-moved", "object:text-selection-changed")
print("listener ready", flush=True)
pyatspi.Registry.start()
