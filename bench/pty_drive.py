#!/usr/bin/python3
"""Drives the interactive refshift in a pseudo-terminal (80 x 25,
TERM=xterm-256color) for the benchmark, reading everything it writes as it
arrives.

Usage:
  pty_drive.py startup PROGRAM DIR RUNS
      Starts PROGRAM in DIR RUNS times and times each run from the spawn
      until the whole main menu is on the terminal: the intro box's last line
      and the menu's last item have arrived, and the time is that of the last
      byte before the output goes quiet. Ends each run with Q. Prints the
      times in milliseconds, sorted, on one line.
  pty_drive.py convert PROGRAM DIR [OUTNAME]
      Starts PROGRAM in DIR (which holds the one input file), chooses Process
      with its hot key M, takes the first file with Enter, names the output
      OUTNAME (default OUT) and gives no subject; times from that last Enter
      until the process has ended. Prints "wall_s maxrss_kb pty_bytes".
  pty_drive.py view PROGRAM DIR
      Starts PROGRAM in DIR, chooses View (V), takes the first file with
      Enter and times from that Enter until the browser's first screen has
      arrived (the file's first line, then quiet); waits until the viewer has
      read the whole file (its index is complete), takes its private memory,
      then times ten scroll steps at the start (Down, Up), goes to the end
      (G) and times ten there (Up, Down), each from the key to the last byte
      of the screen's answer. Prints "wall_s peak_rss_kb private_kb
      end_step_ms start_step_ms" (the steps medians).
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

ROWS, COLS = 25, 80
QUIET_S = 0.3  # no output for this long: the screen is complete
FIRST_SCREEN_QUIET_S = 0.1


def spawn(program, cwd):
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            os.chdir(cwd)
            env = dict(os.environ, TERM="xterm-256color", LINES=str(ROWS), COLUMNS=str(COLS))
            os.execve(program, [program], env)
        finally:
            os._exit(127)
    return pid, fd


class Session:
    """One running program: its pty, what it wrote, and when."""

    def __init__(self, program, cwd):
        self.start = time.perf_counter()
        self.pid, self.fd = spawn(program, cwd)
        self.out = bytearray()
        self.last_output = self.start
        self.status = None
        self.rusage = None

    def pump(self, timeout):
        """Reads what is there within timeout seconds; False at the end."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:  # EIO: the child closed its side
            data = b""
        if not data:
            return False
        self.out += data
        self.last_output = time.perf_counter()
        return True

    def until(self, done, limit=60.0):
        """Pumps until done(self) holds; False on end of output or time-out."""
        end = time.perf_counter() + limit
        while not done(self):
            if time.perf_counter() > end:
                return False
            if not self.pump(0.05):
                return done(self)
        return True

    def quiet_after(self, *needles, limit=20.0):
        """Waits for every needle, then for the output to go quiet; returns
        the time of the last byte before the quiet, from the spawn."""
        ok = self.until(lambda s: all(n in s.out for n in needles), limit)
        if not ok:
            raise RuntimeError("did not see %r; got %d bytes" % (needles, len(self.out)))
        while True:
            wait = self.last_output + QUIET_S - time.perf_counter()
            if wait <= 0:
                break
            if not self.pump(wait):
                break
        return self.last_output - self.start

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, limit=600.0):
        """Drains the output until the child ends; returns the wall time."""
        end = time.perf_counter() + limit
        while True:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                t = time.perf_counter() - self.start
                self.status, self.rusage = status, usage
                while self.pump(0):  # what is left in the pty
                    if not select.select([self.fd], [], [], 0)[0]:
                        break
                os.close(self.fd)
                return t
            if time.perf_counter() > end:
                self.kill()
                raise RuntimeError("the program did not end")
            self.pump(0.01)

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


# What the main menu's first complete screen ends with (ncurses may send the
# intro box's line in pieces, so a distinctive word of it is enough).
MENU_NEEDLES = (b"QUIT to DOS", b"note field(s).")


def startup(program, cwd, runs):
    times = []
    for _ in range(runs):
        s = Session(program, cwd)
        try:
            times.append(s.quiet_after(*MENU_NEEDLES) * 1e3)
            s.send(b"q")
            s.wait(10)
        finally:
            s.kill()
    print(" ".join("%.1f" % t for t in sorted(times)))


def convert(program, cwd, outname="OUT"):
    s = Session(program, cwd)
    try:
        s.quiet_after(*MENU_NEEDLES)
        s.send(b"m")  # the menu's hot key chooses Process at once
        s.quiet_after(b"Select Input File")
        s.send(b"\r")  # the highlight is on the first file
        s.quiet_after(b"Name for Output File")
        s.send(outname.encode() + b"\r")
        s.quiet_after(b"Press return now for no subject.")
        t0 = time.perf_counter()
        s.send(b"\r")
        s.wait()
        t = time.perf_counter() - t0
    finally:
        s.kill()
    if not os.WIFEXITED(s.status) or os.WEXITSTATUS(s.status) != 0:
        sys.exit("refshift ended with status %d: %s" % (s.status, s.out[-400:]))
    if b"Final Report" not in s.out:
        sys.exit("no final report in the output")
    print("%.3f %d %d" % (t, s.rusage.ru_maxrss, len(s.out)))


def first_line(cwd):
    """The first line of the one file in cwd, up to 40 characters."""
    name = sorted(os.listdir(cwd))[0]
    with open(os.path.join(cwd, name), "rb") as f:
        return f.readline(40).rstrip(b"\r\n")


def private_kb(pid):
    """What the process alone holds (its heap and its own pages), in KB; the
    page cache of the file it reads is not counted."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def bytes_read(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def step(s, key, quiet=0.1):
    """Sends a key and times it until the screen's answer has arrived (the
    last byte before the output goes quiet)."""
    mark = len(s.out)
    t0 = time.perf_counter()
    s.send(key)
    if not s.until(lambda x: len(x.out) > mark, 10):
        raise RuntimeError("no answer to %r" % key)
    while True:
        wait = s.last_output + quiet - time.perf_counter()
        if wait <= 0 or not s.pump(wait):
            break
    return s.last_output - t0


def view(program, cwd, steps=10):
    name = sorted(os.listdir(cwd))[0]
    size = os.path.getsize(os.path.join(cwd, name))
    s = Session(program, cwd)
    try:
        s.quiet_after(*MENU_NEEDLES)
        s.send(b"v")
        s.quiet_after(b"Select")
        mark = len(s.out)
        before = bytes_read(s.pid)
        t0 = time.perf_counter()
        s.send(b"\r")
        # The browser's first screen: the file's first line has arrived and
        # the output has paused. (The pause is shorter than elsewhere: from
        # about 0.3 s on, a file whose index takes longer shows its progress
        # on the bottom row, which is no part of the first screen.)
        first = first_line(cwd)
        if not s.until(lambda x: first in x.out[mark:], 120):
            raise RuntimeError("the browser did not show %r" % first)
        while True:
            wait = s.last_output + FIRST_SCREEN_QUIET_S - time.perf_counter()
            if wait <= 0 or not s.pump(wait):
                break
        t = s.last_output - t0
        if b"Loading:" in s.out[mark:]:
            raise RuntimeError("the progress row came before the first screen was complete")
        # The index goes on between the key reads: once the whole file has
        # been read, the private memory is that of the whole index.
        end = time.perf_counter() + 600
        while bytes_read(s.pid) - before < size:
            if time.perf_counter() > end:
                raise RuntimeError("the index did not reach the end of the file")
            s.pump(0.02)
        s.pump(0.2)
        private = private_kb(s.pid)
        # Scroll steps at the start of the file (Down and Up in turn), then
        # at its end: G, then Up and Down in turn.
        top = sorted(step(s, b"\x1b[B" if i % 2 == 0 else b"\x1b[A") for i in range(steps))
        step(s, b"G")
        times = sorted(step(s, b"\x1b[A" if i % 2 == 0 else b"\x1b[B") for i in range(steps))
        rss = 0
        with open("/proc/%d/status" % s.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    rss = int(line.split()[1])
    finally:
        s.kill()
    print("%.3f %d %d %.3f %.3f" % (t, rss, private, times[len(times) // 2] * 1e3,
                                    top[len(top) // 2] * 1e3))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cmd, program = sys.argv[1], os.path.abspath(sys.argv[2])
    if cmd == "startup":
        startup(program, sys.argv[3], int(sys.argv[4]))
    elif cmd == "convert":
        convert(program, sys.argv[3], *sys.argv[4:5])
    elif cmd == "view":
        view(program, sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
