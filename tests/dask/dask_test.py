#!/usr/bin/python3
"""tessarine-dask end to end, on real local clusters (a scheduler and two worker processes on
loopback): over a tree of text files and documents its output is byte for byte what one
tessarine-cli run prints, in every format; a worker killed while it runs a part changes nothing;
a part whose worker dies twice is named with its files, status 1, the other parts still merged.
The built programs come from TESSARINE_BIN."""

import email.message
import gzip
import http.server
import io
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

BIN = os.environ.get("TESSARINE_BIN", "")
CLI = os.path.join(BIN, "tessarine-cli")
DASK = os.path.join(BIN, "tessarine-dask")
# Enough for a cluster's start on a loaded machine; a run that hangs fails instead of waiting.
RUN_TIMEOUT = 240


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def make_tree(root):
    """Folders whose walk order is not byte order; one shared address spelled its own way in
    each file, so that any other order of the parts shows; documents whose nested files carry
    addresses (a zip with a mail in it, a mail with an attachment, gzip, HTML)."""
    write(root + "/b.txt", "b@b.com Shared@X.com\n")
    write(root + "/A.txt", "a@a.com\r\nSHARED@x.com x@y.org\n")
    write(root + "/_u/one.txt", "\n\n shared@X.COM u@u.de\n")
    mail = email.message.EmailMessage()
    mail["From"] = "Mail Sender <sender@mail.com>"
    mail["Subject"] = "hello"
    mail.set_content("Write to sHARed@x.com or body@mail.org.\n")
    mail.add_attachment(b"attached@files.org\n", maintype="text", subtype="plain",
                        filename="people.txt")
    write(root + "/a-c/letter.eml", bytes(mail))
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("inner/notes.txt", "zipped@zip.com SHAREd@x.com\n")
        z.writestr("inner/letter.eml", bytes(mail))
        # Larger than the folder scan's 1 MiB limit used below: left out of the folder scan
        # (and of the parts, which read as it does), though a file scan would read it.
        z.writestr("big.txt", "x" * (1100 * 1024) + " big@big.com\n")
    write(root + "/Ab/bundle.zip", archive.getvalue())
    write(root + "/Ab/page.html",
          "<p>Mail <a href=\"mailto:html%40page.com\">us</a> at SHAred&#64;x.com</p>\n")
    write(root + "/ab/three.txt.gz", gzip.compress(b"three@t.org shaRED@x.com\n"))
    write(root + "/ab/z/last.txt", "last@l.com b@B.com\n")
    write(root + "/.hidden/h.txt", "hidden@h.com\n")
    write(root + "/ab/empty.txt", "")


def run(args, env=None):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT, env=env)
    return done.returncode, done.stdout, done.stderr


class DaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="tessarine-dask-test-")
        cls.root = cls.work.name
        cls.tree = cls.root + "/tree"
        make_tree(cls.tree)
        # Three files a part: six parts for eleven files.
        cls.options = ["--read-documents", "--max-size-mb", "1"]
        cls.env = dict(os.environ, LC_ALL="C.UTF-8")
        cls.env.pop("TESSARINE_DASK_TEST_KILL", None)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def dask(self, args, kill=None):
        env = dict(self.env)
        if kill:
            env["TESSARINE_DASK_TEST_KILL"] = kill
        return run([DASK, "--local", "2", "--part-files", "3", "--no-progress"] + args, env)

    def cli(self, args):
        return run([CLI, "--no-progress"] + args, self.env)

    def test_folder_in_every_format_equals_one_run(self):
        for fmt in ("text", "csv", "jsonl"):
            with self.subTest(format=fmt):
                args = ["--format", fmt] + self.options + ["folder", self.tree]
                one = self.cli(args)
                self.assertEqual(one[0], 0, one[2])
                self.assertIn(b"shared@x.com" if fmt == "text" else b"attached@files.org",
                              one[1].lower())
                self.assertNotIn(b"big@big.com", one[1])
                self.assertEqual(self.dask(args), one)

    def test_worker_killed_during_run_gives_same_output(self):
        args = ["--format", "csv", "-o", self.root + "/killed.csv"] + self.options + \
            ["folder", self.tree]
        one = self.cli(args[:2] + args[4:])
        status, out, err = self.dask(args, kill="2")
        self.assertEqual((status, out, err), (0, b"", b""))
        with open(self.root + "/killed.csv", "rb") as f:
            self.assertEqual(f.read(), one[1])

    def test_part_failing_twice_is_named_others_still_merged(self):
        listing = self.cli(self.options + ["list", "folder", self.tree])[1].split(b"\0")[:-1]
        part2 = listing[3:6]
        others = listing[:3] + listing[6:]
        write(self.root + "/others.list", b"".join(r + b"\0" for r in others))
        expected = self.cli(["--format", "jsonl"] + self.options +
                            ["listed", self.root + "/others.list"])
        status, out, err = self.dask(["--format", "jsonl"] + self.options +
                                     ["folder", self.tree], kill="2:2")
        self.assertEqual(status, 1)
        self.assertEqual(out, expected[1])
        named = [r.partition(b"\t")[2] for r in part2]
        self.assertEqual(err, b"tessarine-dask: part 2 failed twice (the workers running it "
                         b"died); it held 3 items:\n" + b"".join(b"  " + n + b"\n" for n in named))

    def test_files_and_urls_as_one_run_with_its_complaints(self):
        paths = [self.tree + "/b.txt", self.root + "/missing.txt", self.tree + "/Ab/bundle.zip",
                 self.tree + "/A.txt", self.tree, self.tree + "/ab/z/last.txt"]
        args = ["--format", "csv", "--read-documents", "file"] + paths
        one = self.cli(args)
        self.assertEqual(one[0], 2)
        self.assertEqual(self.dask(args), one)

        class Pages(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                name = self.path.rsplit("/", 1)[-1]
                body = ("page %s: web@%s.com Shared@X.com\n" % (name, name)).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        # Pages are fetched on port 80: the server is their proxy, for the program and for the
        # workers, which inherit this environment.
        self.env = dict(self.env)  # this test's own, from here on
        self.env["http_proxy"] = "http://127.0.0.1:%d" % server.server_address[1]
        for name in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"):
            self.env.pop(name, None)
        try:
            write(self.root + "/urls.txt", "".join(
                "  http://pages.example/%s \r\n\n" % name
                for name in ("one", "two", "one", "four", "five")))
            args = ["--format", "jsonl", "urls", self.root + "/urls.txt"]
            one = self.cli(args)
            self.assertEqual(one[0], 0, one[2])
            self.assertIn(b"web@four.com", one[1])
            # Progress as tessarine-cli shows it: one line on standard error, ended.
            status, out, err = self.dask(args + ["--progress"])
            self.assertEqual((status, out), one[:2])
            self.assertRegex(err, rb"\r5 pages, [0-9.]+ [kM]?B, [0-9]+ addresses\x1b\[K\n$")
        finally:
            server.shutdown()


if __name__ == "__main__":
    if not os.access(DASK, os.X_OK):
        sys.exit("TESSARINE_BIN must name the folder of the built programs")
    unittest.main()
