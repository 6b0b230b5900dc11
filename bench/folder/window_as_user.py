#!/usr/bin/python3
# The real program's Scan Folders as a user meets it: starts PROGRAM with FOLDER on the display
# of the session (with the accessibility bus; see window-scale-bench.sh), opens the Scan Folders
# tab through the accessibility tree, clicks Scan with the X pointer and waits for the finish
# message. Prints one line of key=value figures: the seconds from the click to the message, the
# window process's processor time (user, system) and minor page faults over the same span, and
# its peak resident memory. With --capture it also photographs the busy bar as fast as it can:
# the longest time its pixels did not change is how long the window stood still (the pictures
# compete with the window for the processors, so the time of such a run is not the window's own).
#
#   window_as_user.py [--capture] PROGRAM FOLDER
import hashlib
import os
import signal
import subprocess
import sys
import time

import pyatspi

TICK = os.sysconf("SC_CLK_TCK")


def wait_app(name):
    for _ in range(300):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name.lower() == name.lower():
                return app
        time.sleep(0.1)
    raise RuntimeError(f"no accessible application named {name}")


def find(root, role, name=None):
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRoleName() == role and (name is None or node.name == name) and \
                    node.getState().contains(pyatspi.STATE_SHOWING):
                return node
            stack.extend(reversed(list(node)))
        except Exception:
            continue
    raise LookupError(f"no {role} named {name}")


def process_figures(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) / TICK, int(fields[12]) / TICK, int(fields[7])


def peak_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM"):
            return int(line.split()[1]) / 1024
    return 0


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def finish_message_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tessarine$"],
                           capture_output=True).stdout
    return bool(found.strip())


def main():
    capture = "--capture" in sys.argv
    program, folder = sys.argv[-2], sys.argv[-1]
    window = subprocess.Popen([program, folder], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        app = wait_app(os.path.basename(program))
        time.sleep(1.5)
        find(app, "page tab", "Scan Folders").queryAction().doAction(0)
        time.sleep(0.5)
        x, y, w, h = extents(find(app, "progress bar"))
        crop = f"{w}x{h}+{x}+{y}"
        x, y, w, h = extents(find(app, "push button", "Scan"))
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], check=True)
        user0, system0, faults0 = process_figures(window.pid)
        start = time.monotonic()
        subprocess.run(["xdotool", "click", "1"], check=True)
        last, changed, gap, pictures = None, start, 0.0, 0
        while time.monotonic() - start < 600:
            if capture:
                picture = subprocess.run(["import", "-window", "root", "-crop", crop, "rgb:-"],
                                         capture_output=True).stdout
                now, digest = time.monotonic(), hashlib.md5(picture).hexdigest()
                pictures += 1
                if digest != last:
                    gap, changed, last = max(gap, now - changed), now, digest
            else:
                time.sleep(0.02)
            if finish_message_shown():
                break
        seconds = time.monotonic() - start
        user1, system1, faults1 = process_figures(window.pid)
        if capture:
            gap = max(gap, time.monotonic() - changed)
        print(f"user_scan_s={seconds:.2f} user_s={user1 - user0:.2f} sys_s={system1 - system0:.2f} "
              f"minor_faults={faults1 - faults0} peak_rss_mb={peak_mb(window.pid):.0f}"
              + (f" stall_s={gap:.2f} pictures={pictures}" if capture else ""), flush=True)
        if os.environ.get("SCREENSHOT"):
            subprocess.run(["import", "-window", "root", os.environ["SCREENSHOT"]])
    finally:
        window.send_signal(signal.SIGTERM)
        try:
            window.wait(10)
        except subprocess.TimeoutExpired:
            window.kill()


main()
