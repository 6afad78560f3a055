#!/usr/bin/env python3
"""Measures the real KALVO binary on a pseudo-terminal of 80x25.

  tools/measure_pty.py <path-to-kalvo> [--runs N] [--locale LOCALE] [--term TERM]

Prints, as medians over the runs (and the range):
  - the time from starting the program to the title screen fully drawn,
  - the time and the bytes sent to the terminal for one highlight move in the
    main menu (Down and Up in turn) and for one character typed into a text
    field (a letter and Backspace in turn), counted from the key written to
    the terminal until the program has been quiet for a while,
  - the bytes sent for the help screen opened over the main menu and closed.
"""

import argparse
import fcntl
import os
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.15  # seconds of silence that end an answer
DOWN, UP = b"\x1bOB", b"\x1bOA"  # as xterm sends them in keypad mode


class Kalvo:
    def __init__(self, binary, locale, term, cwd):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term, "LANG": locale, "LC_ALL": locale}
        self.start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.chdir(cwd)
                os.execve(binary, [binary], env)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid, self.fd = pid, master
        self.seen = b""

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            return os.read(self.fd, 65536)
        except OSError:
            return b""

    def wait_for(self, text, limit=10.0):
        """Reads until text has arrived; returns the seconds since the start."""
        end = time.perf_counter() + limit
        while text not in self.seen:
            if time.perf_counter() > end:
                raise SystemExit(f"timed out waiting for {text!r}")
            self.seen += self.read(0.05)
        return time.perf_counter() - self.start

    def drawn(self, text):
        """Seconds from the start to the last byte of the burst that brings text."""
        self.wait_for(text)
        last = time.perf_counter()
        while self.read(QUIET):
            last = time.perf_counter()
        return last - self.start

    def drain(self):
        """Everything sent until the line has been quiet for QUIET seconds."""
        got = b""
        while True:
            chunk = self.read(QUIET)
            if not chunk:
                return got
            got += chunk

    def answer(self, key):
        """Sends key; returns (bytes of the answer, seconds to its last byte)."""
        self.drain()
        sent = time.perf_counter()
        os.write(self.fd, key)
        got, last = b"", sent
        first = self.read(5.0)
        if first:
            got, last = first, time.perf_counter()
            while True:
                chunk = self.read(QUIET)
                if not chunk:
                    break
                got, last = got + chunk, time.perf_counter()
        return got, last - sent

    def send(self, key):
        os.write(self.fd, key)

    def close(self):
        self.send(b"\x1b[21~")  # F10
        self.wait_for(b"anything else to continue.")
        self.send(b"x\r")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return status


def summary(values, unit, scale=1.0):
    vals = [v * scale for v in values]
    return f"median {statistics.median(vals):.1f} {unit} (min {min(vals):.1f}, max {max(vals):.1f})"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--keys", type=int, default=20, help="keys measured per run and kind")
    ap.add_argument("--locale", default="C.UTF-8")
    ap.add_argument("--term", default="xterm-256color")
    args = ap.parse_args()

    title, move_bytes, move_time, type_bytes, type_time = [], [], [], [], []
    help_open, help_close = [], []
    with tempfile.TemporaryDirectory() as cwd:
        for _ in range(args.runs):
            k = Kalvo(os.path.abspath(args.binary), args.locale, args.term, cwd)
            title.append(k.drawn(b"Hit Any Key to Continue"))
            k.send(b" ")
            k.wait_for(b"QUIT")
            for i in range(args.keys):
                got, secs = k.answer(DOWN if i % 2 == 0 else UP)
                move_bytes.append(len(got))
                move_time.append(secs)
            for i in range(args.keys):
                got, secs = k.answer(b"\x1bOP" if i % 2 == 0 else b" ")  # F1, then any key
                (help_open if i % 2 == 0 else help_close).append(len(got))
            k.send(b"D")
            k.wait_for(b"DATA ENTRY / EDIT MENU")
            k.send(b"L")
            k.wait_for(b"Typical Fluid Information")
            for i in range(args.keys):
                got, secs = k.answer(b"a" if i % 2 == 0 else b"\x7f")
                type_bytes.append(len(got))
                type_time.append(secs)
            k.send(b"\x1b")
            k.wait_for(b"DATA ENTRY / EDIT MENU")
            k.send(b"G")
            k.drain()
            status = k.close()
            if status != 0:
                sys.exit(f"KALVO ended with status {status}")

    print(f"locale {args.locale}, TERM {args.term}, {args.runs} runs, {args.keys} keys of each kind per run")
    print("start to title screen drawn:", summary(title, "ms", 1000))
    print("highlight move, bytes sent: ", summary(move_bytes, "bytes"))
    print("highlight move, key to last byte:", summary(move_time, "ms", 1000))
    print("typed character, bytes sent:", summary(type_bytes, "bytes"))
    print("typed character, key to last byte:", summary(type_time, "ms", 1000))
    print("help screen opened (F1), bytes sent:", summary(help_open, "bytes"))
    print("help screen closed, bytes sent:", summary(help_close, "bytes"))


if __name__ == "__main__":
    main()
