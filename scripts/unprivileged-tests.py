#!/usr/bin/env python3
"""Runs, as an ordinary user, the tests that a run as root skipped (the rows about files and
folders without read permission, which do not bind the superuser), so that a run as root leaves
no test skipped.

usage: unprivileged-tests.py BUILD_DIR CTEST_OUTPUT [USER]

CTEST_OUTPUT is what ctest printed in BUILD_DIR; each test it reports as skipped is run again
with its own command, environment and folder, as USER (default tessarine-test, created without
a password when missing), through runuser. The user is given search permission on the folders
above the build (an ACL entry of its own, taken away again at the end). Exits non-zero when one
of them fails or is skipped again."""

import json
import os
import pwd
import re
import subprocess
import sys


def skipped_tests(ctest_output):
    # A parameterised row's name goes on with "  # GetParam() = ...": the name is all before
    # the dots.
    pattern = re.compile(r"Test\s+#\d+: (.+?) \.{3,}\s*\*\*\*Skipped")
    with open(ctest_output, encoding="utf-8", errors="replace") as log:
        return [m.group(1) for m in map(pattern.search, log) if m]


def test_commands(build, names):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                           capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(shown)["tests"]:
        if test["name"] not in names:
            continue
        environment, folder = {}, build
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                environment.update(v.split("=", 1) for v in prop["value"])
            elif prop["name"] == "WORKING_DIRECTORY":
                folder = prop["value"]
        found[test["name"]] = (test["command"], environment, folder)
    return found


def ensure_user(user):
    try:
        return pwd.getpwnam(user)
    except KeyError:
        subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", user], check=True)
        return pwd.getpwnam(user)


def grant_search(user, path):
    """Lets the user pass through every folder above path that others may not pass; gives the
    folders changed."""
    granted = []
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        if not os.stat(folder).st_mode & 0o001:
            subprocess.run(["setfacl", "-m", f"u:{user}:x", folder], check=True)
            granted.append(folder)
        parent = os.path.dirname(folder)
        if parent == folder:
            return granted
        folder = parent


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, ctest_output = os.path.abspath(sys.argv[1]), sys.argv[2]
    user = sys.argv[3] if len(sys.argv) == 4 else "tessarine-test"
    names = skipped_tests(ctest_output)
    if not names:
        print("unprivileged: no test was skipped")
        return 0
    if os.geteuid() != 0:
        print(f"unprivileged: {len(names)} tests skipped, and only root can run them as "
              "another user", file=sys.stderr)
        return 1
    commands = test_commands(build, set(names))
    account = ensure_user(user)
    granted = grant_search(user, build)
    passed, failed = 0, []
    try:
        for name in names:
            if name not in commands:
                failed.append(name + " (not found)")
                continue
            command, environment, folder = commands[name]
            env = ["env", f"HOME={account.pw_dir}", f"USER={user}", "TMPDIR=/tmp"]
            env += [f"{key}={value}" for key, value in environment.items()]
            run = subprocess.run(["runuser", "-u", user, "--"] + env + command, cwd=folder,
                                 capture_output=True, text=True)
            output = run.stdout + run.stderr
            if run.returncode == 0 and "[  SKIPPED ]" not in output:
                passed += 1
                print(f"unprivileged: {name} passed as {user}")
            else:
                failed.append(name)
                print(f"unprivileged: {name} FAILED as {user}\n{output}")
    finally:
        for folder in granted:
            subprocess.run(["setfacl", "-x", f"u:{user}", folder], check=False)
    print(f"unprivileged: {passed} passed, {len(failed)} failed")
    for name in failed:
        print(f"  {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
