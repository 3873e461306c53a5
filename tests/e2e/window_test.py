#!/usr/bin/env python3
"""The diagram window, end to end, under an X server of the test's own.

usage: window_test.py CASE --hysgraf PROGRAM --helpers DIR --examples DIR --scratch DIR

Each case starts Xvfb on a free display (Xvfb -displayfd), runs the program
there the way a user does (a pseudo-terminal as standard input and output
where the case is about keys; as a foreground or background job of that
terminal, under a small job-control shell of this script's own, where the
case is about signals and job control), drives it with xdotool, reads the
window back with xwd, and stops the server however the case ends (some
cases end it themselves, to see the program lose its display). Without Xvfb,
xdotool or xwd the case is skipped (exit status 77); the no_display case
needs none of them.

Python's standard library only: the PNG files and the xwd dumps are
decoded here.
"""

import argparse
import contextlib
import fcntl
import math
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import resource
import termios
import time
import zlib

SKIP = 77
SCREEN = (1920, 1080)
# The cases on a screen of another size.
CASE_SCREENS = {"forc_window_fits_a_short_screen": (1366, 768)}
# windowScale for SCREEN: (1920 - 16) // 640 = 2 across, (1080 - 64) // 480 = 2 down.
EXPECTED_SCALE = 2
CANVAS = (640, 480)
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
SETTLE_SECONDS = 10.0  # how long the window may take to appear or to change
ENDS_WITHIN = 5.0      # how soon the program must end after what ends its wait
STAYS_FOR = 0.4        # how long a key that must not end the wait is watched

OVERFLOW_FILE = b"AMO,X,1,g\r\nPAR,a,0,0,b,0,0,c,-1E30,0,d,1,0,e,1,0,f,2,0\r\n"
REPORT_LINE = re.compile(rb"^Overflow in module HYSGRAF  at address [0-9A-F]{4}:[0-9A-F]{4}$", re.M)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------- pictures

class Picture:
    """An RGB picture: width, height and 3 bytes a pixel, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + width)]
                for r in range(height)]
        return Picture(width, height, b"".join(rows))

    def enlarged(self, factor):
        rows = []
        for y in range(self.height):
            row = self.rgb[3 * y * self.width:3 * (y + 1) * self.width]
            wide = b"".join(row[i:i + 3] * factor for i in range(0, len(row), 3))
            rows.extend([wide] * factor)
        return Picture(self.width * factor, self.height * factor, b"".join(rows))

    def centred_on_black(self, width, height):
        left, top = (width - self.width) // 2, (height - self.height) // 2
        margin_left, margin_right = bytes(3 * left), bytes(3 * (width - self.width - left))
        rows = [margin_left + self.rgb[3 * y * self.width:3 * (y + 1) * self.width] + margin_right
                for y in range(self.height)]
        black = bytes(3 * width)
        return Picture(width, height, b"".join([black] * top + rows + [black] * (height - self.height - top)))

    def same_as(self, other):
        return (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)

    def first_difference(self, other):
        """None when equal, else (count, x, y, ours, theirs) of the first bad pixel."""
        if (self.width, self.height) != (other.width, other.height):
            return (-1, 0, 0, (self.width, self.height), (other.width, other.height))
        if self.same_as(other):
            return None
        bad = [i for i in range(0, len(self.rgb), 3) if self.rgb[i:i + 3] != other.rgb[i:i + 3]]
        x, y = (bad[0] // 3) % self.width, (bad[0] // 3) // self.width
        return (len(bad), x, y, self.pixel(x, y), other.pixel(x, y))

    def save_png(self, path):
        raw = b"".join(b"\0" + self.rgb[3 * y * self.width:3 * (y + 1) * self.width] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw)))
            f.write(chunk(b"IEND", b""))


def read_png(path):
    """A non-interlaced palette (1, 2, 4 or 8 bits) or 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    check(interlace == 0 and (colour_type == 3 or (colour_type == 2 and depth == 8)),
          f"{path}: colour type {colour_type}, depth {depth}, interlace {interlace} not handled")
    bits = depth * (3 if colour_type == 2 else 1)
    stride, step = (width * bits + 7) // 8, max(1, bits // 8)
    raw, rows, previous = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    if colour_type == 2:
        return Picture(width, height, b"".join(row[:3 * width] for row in rows))
    per_byte, mask = 8 // depth, (1 << depth) - 1
    colours = [bytes(c) for c in palette]
    out = []
    for row in rows:
        for x in range(width):
            shift = 8 - depth * (x % per_byte + 1)
            out.append(colours[(row[x // per_byte] >> shift) & mask])
    return Picture(width, height, b"".join(out))


def parse_xwd(dump):
    """A ZPixmap window dump of 24 or 32 bits a pixel with byte-sized masks."""
    header = struct.unpack(">25I", dump[:100])
    (header_size, _, pixmap_format, _, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, colours) = header[:20]
    check(pixmap_format == 2 and bits_per_pixel in (24, 32), f"xwd: format {pixmap_format}, {bits_per_pixel} bpp")
    start = header_size + 12 * colours
    size = bits_per_pixel // 8
    rgb = bytearray(3 * width * height)
    for channel, mask in enumerate((red_mask, green_mask, blue_mask)):
        shift = (mask & -mask).bit_length() - 1
        check(mask >> shift == 0xFF and shift % 8 == 0, f"xwd: channel mask {mask:#x}")
        offset = shift // 8 if byte_order == 0 else size - 1 - shift // 8
        plane = b"".join(dump[start + y * bytes_per_line + offset:start + y * bytes_per_line + size * width:size]
                         for y in range(height))
        rgb[channel::3] = plane
    return Picture(width, height, rgb)


# ---------------------------------------------------------------- the X server and its tools

class XServer:
    def __init__(self, log_path, screen=SCREEN):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + SETTLE_SECONDS
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.stop()
                raise Failure(f"Xvfb did not start (see {log_path})")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Session:
    """The X server of one case, the environment that leads to it, and the tools."""

    def __init__(self, args, server):
        self.args = args
        self.server = server
        self.env = dict(os.environ, DISPLAY=server.display)
        # SDL chooses the video driver itself; leave it nothing but this server.
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "XAUTHORITY"):
            self.env.pop(name, None)

    def tool(self, *command, timeout=10.0):
        done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace").strip()

    def xdotool(self, *words):
        code, out = self.tool("xdotool", *words)
        check(code == 0, f"xdotool {' '.join(words)} failed: {out}")
        return out

    def find_window(self, title, program):
        """The id of the program's visible window with exactly this title."""
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            check(program.poll() is None, f"the program ended before its window appeared: {program.ended()}")
            code, out = self.tool("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
            if code == 0 and out:
                return out.split()[0]
            time.sleep(0.05)
        raise Failure(f"no visible window titled {title!r}")

    def windows_titled(self, pattern):
        code, out = self.tool("xdotool", "search", "--name", pattern)
        return out.split() if code == 0 else []

    def screenshot(self, window):
        done = subprocess.run(["xwd", "-silent", "-id", window], env=self.env, capture_output=True, timeout=10)
        check(done.returncode == 0, f"xwd failed: {done.stderr.decode(errors='replace')}")
        return parse_xwd(done.stdout)

    def wait_for_picture(self, window, matches):
        """Screenshots until matches(picture) holds; the last one otherwise."""
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            picture = self.screenshot(window)
            if matches(picture) or time.monotonic() > deadline:
                return picture
            time.sleep(0.05)

    def press(self, window, key):
        # Keys go through XTEST to the window that has the focus, as typed.
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", key)

    def keep_failure(self, name, **pictures):
        folder = os.path.join(self.args.scratch, "failures", self.args.case)
        os.makedirs(folder, exist_ok=True)
        paths = []
        for label, picture in pictures.items():
            path = os.path.join(folder, f"{name}-{label}.png")
            picture.save_png(path)
            paths.append(path)
        return ", ".join(paths)


class Program:
    """hysgraf (or a helper) started with the standard input it is given.

    With job="foreground" or job="background" the program runs as a job of
    a small job-control shell (this script's --job-shell mode) that owns the
    pseudo-terminal as its controlling terminal, the way an interactive
    shell runs "hysgraf x" or "hysgraf x &"; self.pid is then the program's
    own process, not the shell's."""

    def __init__(self, session, command, cwd, stdin="terminal", stdout=None, job=None, before_exec=None,
                 foreign_terminal=False):
        self.master = self.slave = None
        self.input_pipe = None
        self.job_file = None
        self.control = None
        passed = ()
        # Standard output goes to a file of the case unless it is the terminal.
        self.stdout_path = stdout or os.path.join(cwd, "stdout.txt")
        stdout_file = open(self.stdout_path, "wb")
        if stdin == "terminal":
            # Standard input and output on one pseudo-terminal, like a shell
            # window; standard error apart, to be read.
            self.master, self.slave = pty.openpty()
            self.terminal_before = termios.tcgetattr(self.slave)
            stdin_file = self.slave
            if stdout is None:
                stdout_file.close()
                stdout_file = self.slave
        elif stdin == "pipe":
            read_end, self.input_pipe = os.pipe()
            stdin_file = read_end
        else:
            stdin_file = stdin
        if job is not None:
            self.job_file = os.path.join(cwd, "job.txt")
            with contextlib.suppress(FileNotFoundError):
                os.unlink(self.job_file)
            # The shell's commands ("take", "give", "cont") come through a pipe.
            control_read, self.control = os.pipe()
            passed = (control_read,)
            command = [sys.executable, os.path.abspath(__file__), "--job-shell", job, self.job_file,
                       str(control_read), "--", *command]

        def prepare():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            # As a terminal window starts its shell: a session of its own
            # whose controlling terminal is the pseudo-terminal (unless the
            # case wants it elsewhere).
            if stdin == "terminal" and job is None and not foreign_terminal:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if before_exec is not None:
                before_exec()

        self.process = subprocess.Popen(command, cwd=cwd, env=session.env, stdin=stdin_file, stdout=stdout_file,
                                        stderr=subprocess.PIPE, start_new_session=True, pass_fds=passed,
                                        preexec_fn=prepare)
        if stdout_file is not self.slave:
            stdout_file.close()
        if stdin == "pipe":
            os.close(read_end)
        for descriptor in passed:
            os.close(descriptor)
        self.stderr = b""
        self.stderr_ended = False
        self.pid = self.process.pid if job is None else self.job_pid()

    def job_pid(self):
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            with contextlib.suppress(FileNotFoundError, ValueError):
                with open(self.job_file) as f:
                    return int(f.readline())
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        raise Failure(f"the job shell did not start the program: {self.ended()}")

    def shell(self, word):
        """Has the job shell do what an interactive shell does: "take" the
        terminal back (the job is then in the background), "give" it to
        the job (bash's fg of a job that runs: no SIGCONT), "cont" (SIGCONT
        to the job's process group)."""
        os.write(self.control, word.encode() + b"\n")

    def terminal_owner(self):
        return os.tcgetpgrp(self.master)

    def wait_for_owner(self, group):
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            if self.terminal_owner() == group:
                return True
            time.sleep(0.02)
        return False

    def job_end(self):
        """How the job ended, as the job shell saw it: "exit N" or "signal N"."""
        with open(self.job_file) as f:
            lines = f.read().splitlines()
        return lines[1] if len(lines) > 1 else "still running"

    def state(self):
        """The program's process state letter: R, S, T (stopped), Z..."""
        with open(f"/proc/{self.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def wait_for_state(self, wanted):
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            self.drain()
            if (self.state() in ("T", "t")) == (wanted == "stopped"):
                return True
            time.sleep(0.02)
        return False

    def terminal_now(self):
        return termios.tcgetattr(self.slave)

    def terminal_is_raw(self):
        """No line editing and no echo: a key typed now goes to the program."""
        return not (self.terminal_now()[3] & (termios.ICANON | termios.ECHO))

    def wait_for_terminal(self, raw):
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            if self.terminal_is_raw() == raw:
                return True
            time.sleep(0.02)
        return False

    def send_signal(self, number):
        os.kill(self.pid, number)

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def poll(self):
        self.drain()
        return self.process.poll()

    def drain(self):
        """Reads what the program wrote on its terminal, so that it never blocks."""
        if self.master is not None:
            while select.select([self.master], [], [], 0)[0]:
                try:
                    if not os.read(self.master, 4096):
                        break
                except OSError:
                    break

    def type(self, data):
        os.write(self.master, data)

    def write_input(self, data):
        os.write(self.input_pipe, data)

    def close_input(self):
        os.close(self.input_pipe)
        self.input_pipe = None

    def wait(self, seconds=ENDS_WITHIN):
        deadline = time.monotonic() + seconds
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise Failure(f"the program did not end within {seconds} s")
            time.sleep(0.02)
        self.read_stderr()
        return self.process.returncode

    def stays(self, seconds=STAYS_FOR):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.poll() is not None:
                return False
            time.sleep(0.02)
        return True

    def ended(self):
        if self.process.poll() is not None:
            self.read_stderr()
        return f"status {self.process.returncode}, stderr {self.stderr.decode(errors='replace')!r}"

    def read_stderr(self, seconds=ENDS_WITHIN):
        """What the process wrote on standard error, to its end or for a few
        seconds at most: a job the shell left behind may still hold it."""
        deadline = time.monotonic() + seconds
        descriptor = self.process.stderr.fileno()
        while not self.stderr_ended:
            ready = select.select([descriptor], [], [], max(0.0, deadline - time.monotonic()))[0]
            if not ready:
                break
            chunk = os.read(descriptor, 65536)
            self.stderr += chunk
            self.stderr_ended = not chunk

    def unread_terminal_input(self):
        os.set_blocking(self.slave, False)
        try:
            return os.read(self.slave, 4096)
        except BlockingIOError:
            return b""
        finally:
            os.set_blocking(self.slave, True)

    def check_terminal_restored(self):
        check(termios.tcgetattr(self.slave) == self.terminal_before, "the terminal settings were not restored")

    def close(self):
        if self.pid != self.process.pid:
            with contextlib.suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGKILL)
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.input_pipe is not None:
            os.close(self.input_pipe)
        if self.control is not None:
            os.close(self.control)
        if self.master is not None:
            os.close(self.master)
            os.close(self.slave)
        self.process.stderr.close()


@contextlib.contextmanager
def running(session, command, cwd, stdin="terminal", stdout=None, job=None, before_exec=None,
            foreign_terminal=False):
    program = Program(session, command, cwd, stdin, stdout, job, before_exec, foreign_terminal)
    try:
        yield program
    finally:
        program.close()


# ---------------------------------------------------------------- the cases

def data_directory(args, name, content):
    folder = os.path.join(args.scratch, args.case)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)
    return folder


def example_directory(args):
    with open(os.path.join(args.examples, "amostras.vsm"), "rb") as f:
        return data_directory(args, "AMOSTRAS.VSM", f.read())


def expected_diagram(args, folder):
    path = os.path.join(folder, "expected.png")
    done = subprocess.run([args.hysgraf, "-o", path, "amostras"], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30)
    check(done.returncode == 0, f"hysgraf -o failed: {done.stdout!r} {done.stderr!r}")
    return read_png(path)


def same_picture(session, window, wanted, name):
    """The window comes to hold exactly the wanted picture."""
    picture = session.wait_for_picture(window, wanted.same_as)
    difference = picture.first_difference(wanted)
    if difference is not None:
        paths = session.keep_failure(name, actual=picture, expected=wanted)
        raise Failure(f"{name}: (bad pixels, x, y, window, wanted) = {difference} ({paths})")


def case_window_shows_the_diagram(session, args):
    folder = example_directory(args)
    expected = expected_diagram(args, folder)
    with running(session, [args.hysgraf, "amostras"], folder) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(session.xdotool("getwindowpid", window) == str(program.process.pid), "the window is not the program's")
        # The -o picture, each pixel enlarged by the window's factor.
        same_picture(session, window, expected.enlarged(EXPECTED_SCALE), "diagram")
        check(program.stays(), f"the program ended without a key: {program.ended()}")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"a key in the window: {program.ended()}")
        check(program.stderr == b"", f"unexpected standard error: {program.stderr!r}")
        program.check_terminal_restored()
        check(session.windows_titled("^HYSGRAF") == [], "the window is still there")


def forc_file(curves=40, step=0.002, top=0.04):
    """A flat-header MicroMag FORC file in cgs (Oe, emu): a positive and a
    negative lobe, so that the figure holds both hues and their shades."""
    lines = ["MicroMag 2900/3900 Data File (Series 0015)", "First-order reversal curves",
             "Configuration   :  VSM", "Units of measure:  cgs", f"HCal           = {top * 1e4:+.6E}",
             f"NCrv           = {curves}", ""]

    def moment(ba, bb):  # Am2
        return 1e-6 * (math.tanh((bb + 0.005) / 0.01)
                       + 0.5 * math.tanh((bb - ba - 0.02) / 0.008) * math.exp(-((ba + bb) / 0.02) ** 2))

    for i in range(1, curves + 1):
        ba = top - i * step
        lines += [f"{top * 1e4:+.6E},{moment(ba, top) * 1e3:+.6E}", ""]
        for k in range(i + 1):
            bb = ba + k * step
            lines.append(f"{bb * 1e4:+.6E},{moment(ba, bb) * 1e3:+.6E}")
        lines.append("")
    lines.append("MicroMag 2900/3900 Data File ends")
    return ("\r\n".join(lines) + "\r\n").encode()


def case_forc_window_shows_the_figure(session, args):
    """A FORC file without a file to write: its figure in true colour, pixel
    for pixel the PNG of the window's resolution, until a key or a close
    request."""
    folder = data_directory(args, "LOBE.FRC", forc_file())
    path = os.path.join(folder, "expected.png")
    done = subprocess.run([args.hysgraf, "-o", path, "--dpi", "100", "LOBE.FRC"], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    check(done.returncode == 0, f"hysgraf -o failed: {done.stdout!r} {done.stderr!r}")
    expected = read_png(path)
    check((expected.width, expected.height) == (670, 788), f"the figure is {expected.width}x{expected.height}")
    colours = {expected.rgb[i:i + 3] for i in range(0, len(expected.rgb), 3)}
    check(len(colours) > len(PALETTE), f"only {len(colours)} colours: not the true-colour figure")
    for ending in ("key", "close"):
        with running(session, [args.hysgraf, "LOBE.FRC"], folder) as program:
            window = session.find_window("HYSGRAF - LOBE.FRC", program)
            check(session.xdotool("getwindowpid", window) == str(program.process.pid),
                  "the window is not the program's")
            # 670x788 fits the screen once with the window's frame: not enlarged.
            same_picture(session, window, expected, "forc-figure")
            check(program.stays(), f"the program ended without a key: {program.ended()}")
            if ending == "key":
                session.press(window, "a")
            else:
                code, out = session.tool(os.path.join(args.helpers, "close_request"), window)
                check(code == 0, f"close_request failed: {out}")
            status = program.wait()
            check(status == 0, f"{ending}: {program.ended()}")
            # The numbers on standard error, as with -o; nothing else.
            check(program.stderr == done.stderr, f"{ending}: standard error {program.stderr!r}")
            program.check_terminal_restored()
            check(session.windows_titled("^HYSGRAF") == [], f"{ending}: the window is still there")


def case_forc_window_fits_a_short_screen(session, args):
    """On a 1366x768 desktop the figure at 100 dots per inch (788 rows) would
    be cut: it is drawn at the largest whole resolution that fits with the
    window's frame, 89 (596x701, 701 + 64 <= 768), all of it in the window."""
    folder = data_directory(args, "LOBE.FRC", forc_file())
    path = os.path.join(folder, "expected.png")
    done = subprocess.run([args.hysgraf, "-o", path, "--dpi", "89", "LOBE.FRC"], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    check(done.returncode == 0, f"hysgraf -o failed: {done.stdout!r} {done.stderr!r}")
    expected = read_png(path)
    check((expected.width, expected.height) == (596, 701), f"the figure is {expected.width}x{expected.height}")
    with running(session, [args.hysgraf, "LOBE.FRC"], folder) as program:
        window = session.find_window("HYSGRAF - LOBE.FRC", program)
        same_picture(session, window, expected, "forc-short-screen")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"a key in the window: {program.ended()}")
        check(program.stderr == done.stderr, f"standard error {program.stderr!r}")


def case_modifier_keys_alone_do_not_end_the_wait(session, args):
    folder = example_directory(args)
    alone = ["Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "ISO_Level3_Shift",
             "Super_L", "Super_R", "Caps_Lock", "Num_Lock", "Scroll_Lock"]
    with running(session, [args.hysgraf, "amostras"], folder) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        for key in alone:
            session.press(window, key)
            check(program.stays(), f"{key} alone ended the wait: {program.ended()}")
        # A key that yields no character but an extended code ends it.
        session.press(window, "Left")
        status = program.wait()
        check(status == 0, f"an extended key: {program.ended()}")
        program.check_terminal_restored()


def case_close_request_ends_the_wait(session, args):
    folder = example_directory(args)
    with running(session, [args.hysgraf, "amostras"], folder) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.stays(), f"the program ended by itself: {program.ended()}")
        code, out = session.tool(os.path.join(args.helpers, "close_request"), window)
        check(code == 0, f"close_request failed: {out}")
        status = program.wait()
        check(status == 0, f"a close request: {program.ended()}")
        program.check_terminal_restored()
        check(session.windows_titled("^HYSGRAF") == [], "the window is still there")


def case_terminal_keys_end_the_wait(session, args):
    """A key typed in the terminal ends the wait as well as one in the window:
    the terminal is raw (Ctrl-C is a key), an escape sequence is taken whole,
    and the settings are set back afterwards."""
    folder = example_directory(args)
    for typed in (b"q", b"\x03", b"\x1b[A"):
        with running(session, [args.hysgraf, "amostras"], folder) as program:
            session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
            # A key typed before the raw mode would be echoed and wait for
            # a line end.
            check(program.wait_for_terminal(raw=True), f"{typed!r}: the terminal is not raw during the wait")
            check(program.stays(), f"the program ended by itself: {program.ended()}")
            program.type(typed)
            status = program.wait()
            check(status == 0, f"{typed!r} typed in the terminal: {program.ended()}")
            check(program.unread_terminal_input() == b"", f"{typed!r}: part of the key was left unread")
            program.check_terminal_restored()
            check(session.windows_titled("^HYSGRAF") == [], f"{typed!r}: the window is still there")


def case_window_without_a_terminal(session, args):
    """Standard input that is no terminal (a desktop launcher's /dev/null,
    a closed descriptor, nohup's unreadable one, a pipe, a file) ends
    nothing, and nothing of it is read: the window waits for a key or a
    close in the window. The program leads a session of its own without a
    controlling terminal, as from setsid or a desktop."""
    folder = example_directory(args)
    path = os.path.join(folder, "keys.txt")
    with open(path, "wb") as f:
        f.write(b"xyz")

    def ignore_hangup():
        signal.signal(signal.SIGHUP, signal.SIG_IGN)

    def close_input():
        os.close(0)

    inputs = {
        "/dev/null": lambda: (open(os.devnull, "rb"), None),
        "closed": lambda: (subprocess.DEVNULL, close_input),
        "nohup": lambda: (open(os.devnull, "wb"), ignore_hangup),  # write-only, SIGHUP ignored
        "file": lambda: (open(path, "rb"), None),
        "pipe with bytes": lambda: ("pipe", None),
        "ended pipe": lambda: ("pipe", None),
    }
    for name, opened in inputs.items():
        for ending in ("key", "close request") if name == "/dev/null" else ("key",):
            stdin, before_exec = opened()
            with running(session, [args.hysgraf, "amostras"], folder, stdin=stdin,
                         before_exec=before_exec) as program:
                if name == "pipe with bytes":
                    program.write_input(b"xy")
                elif name == "ended pipe":
                    program.close_input()
                window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
                check(program.stays(1.0), f"{name}: the window went without a key: {program.ended()}")
                if name == "nohup":
                    program.send_signal(signal.SIGHUP)
                    check(program.stays(), f"{name}: an ignored SIGHUP ended the wait: {program.ended()}")
                if ending == "key":
                    session.press(window, "a")
                else:
                    code, out = session.tool(os.path.join(args.helpers, "close_request"), window)
                    check(code == 0, f"close_request failed: {out}")
                status = program.wait()
                check(status == 0, f"{name}, {ending} in the window: {program.ended()}")
                check(program.stderr == b"", f"{name}: unexpected standard error: {program.stderr!r}")
                check(session.windows_titled("^HYSGRAF") == [], f"{name}: the window is still there")
                if name == "file":
                    check(os.lseek(stdin.fileno(), 0, os.SEEK_CUR) == 0, "the wait read the input file")
            if hasattr(stdin, "close"):
                stdin.close()


def case_terminal_of_another_session(session, args):
    """Started by setsid from a shell: standard input is the shell's
    terminal, not the program's controlling terminal, and the shell goes on
    reading it. The program leaves it alone (no raw mode, no read), and the
    window alone ends the wait."""
    folder = example_directory(args)
    with running(session, [args.hysgraf, "amostras"], folder, foreign_terminal=True) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.stays(1.0), f"the program ended by itself: {program.ended()}")
        check(program.terminal_now() == program.terminal_before, "the terminal of another session was changed")
        program.type(b"q\n")
        check(program.stays(), f"a key typed in another session's terminal ended the wait: {program.ended()}")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"a key in the window: {program.ended()}")
        check(program.unread_terminal_input() == b"q\n", "the program read the other session's terminal")
        program.check_terminal_restored()


def case_terminal_hangs_up_during_the_wait(session, args):
    """The terminal goes away (its window closed) while the program, which
    does not end on SIGHUP, waits: the window stays, and a key in it ends
    the wait."""
    folder = example_directory(args)

    def ignore_hangup():
        signal.signal(signal.SIGHUP, signal.SIG_IGN)

    with running(session, [args.hysgraf, "amostras"], folder, before_exec=ignore_hangup) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.wait_for_terminal(raw=True), "the terminal is not raw during the wait")
        os.close(program.master)
        program.master = None
        check(program.stays(1.0), f"the hang-up ended the wait: {program.ended()}")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"a key in the window: {program.ended()}")
        check(session.windows_titled("^HYSGRAF") == [], "the window is still there")


def case_signals_end_the_wait_cleanly(session, args):
    """SIGINT and SIGTERM from outside: the terminal back, exit 128 + n.
    Every other signal that ends a process by default (SIGHUP, SIGQUIT,
    SIGPIPE, SIGALRM, SIGUSR1...): the terminal and the screen back, then the
    signal's default action.
    The program runs as the foreground job of a terminal, as from a shell."""
    folder = example_directory(args)
    ends = {signal.SIGINT: "exit 130", signal.SIGTERM: "exit 143"}
    for number in (signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2,
                   signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGRTMIN):
        ends[number] = f"signal {int(number)}"
    for number, end in ends.items():
        with running(session, [args.hysgraf, "amostras"], folder, job="foreground") as program:
            session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
            check(program.wait_for_terminal(raw=True), f"{number.name}: the terminal is not raw during the wait")
            program.send_signal(number)
            try:
                program.wait()
            except Failure as failure:
                raise Failure(f"{number.name}: {failure}")
            check(program.job_end() == end, f"{number.name}: {program.job_end()}, not {end}: {program.ended()}")
            program.check_terminal_restored()
            check(b"HYSGRAF" not in program.stderr, f"{number.name}: a report: {program.stderr!r}")
            check(session.windows_titled("^HYSGRAF") == [], f"{number.name}: the window is still there")


def case_stop_and_continue(session, args):
    """SIGTSTP from outside, or Ctrl-Z typed in the raw terminal: the
    terminal's own mode while stopped, raw again after SIGCONT, and the wait
    goes on."""
    folder = example_directory(args)
    stoppers = {
        "SIGTSTP": lambda program: program.send_signal(signal.SIGTSTP),
        "Ctrl-Z": lambda program: program.type(b"\x1a"),
    }
    for name, stop in stoppers.items():
        with running(session, [args.hysgraf, "amostras"], folder, job="foreground") as program:
            window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
            check(program.wait_for_terminal(raw=True), f"{name}: the terminal is not raw during the wait")
            stop(program)
            check(program.wait_for_state("stopped"), f"{name} did not stop the program")
            check(program.terminal_now() == program.terminal_before, f"{name}: the terminal is not set back while stopped")
            program.send_signal(signal.SIGCONT)
            check(program.wait_for_state("running"), f"{name}: SIGCONT did not continue the program")
            check(program.wait_for_terminal(raw=True), f"{name}: the terminal is not raw again after SIGCONT")
            check(program.stays(), f"{name}: the program ended after SIGCONT: {program.ended()}")
            session.press(window, "a")
            program.wait()
            check(program.job_end() == "exit 0", f"{name}: a key after SIGCONT: {program.job_end()}: {program.ended()}")
            program.check_terminal_restored()


def case_ctrl_z_where_nothing_could_continue_the_program(session, args):
    """Started with SIGTSTP ignored (by a launcher or a shell without job
    control): Ctrl-Z typed in the raw terminal stops nothing and ends
    nothing, as in the terminal's own mode; a key still ends the wait."""
    folder = example_directory(args)

    def ignore_stop():
        signal.signal(signal.SIGTSTP, signal.SIG_IGN)

    with running(session, [args.hysgraf, "amostras"], folder, job="foreground", before_exec=ignore_stop) as program:
        session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.wait_for_terminal(raw=True), "the terminal is not raw during the wait")
        program.type(b"\x1a")
        check(program.stays(), f"Ctrl-Z ended the wait: {program.ended()}")
        check(program.state() not in ("T", "t"), "Ctrl-Z stopped the program")
        check(program.terminal_is_raw(), "the terminal is not raw after Ctrl-Z")
        program.type(b"q")
        program.wait()
        check(program.job_end() == "exit 0", f"a key typed: {program.job_end()}: {program.ended()}")
        program.check_terminal_restored()


def case_job_control_back_to_the_foreground(session, args):
    """Stopped (Ctrl-Z or SIGTSTP), continued in the background (bg) and
    brought back (fg, which sends no SIGCONT to a job that runs), or started
    with "&" and brought back: the terminal is left alone while in the
    background, raw again in the foreground, a key typed there ends the
    wait, and what was typed after it never reaches the shell."""
    folder = example_directory(args)
    sequences = {
        "Ctrl-Z, bg, fg": ("foreground", lambda program: program.type(b"\x1a"), ("cont", "give")),
        "SIGTSTP, bg, fg": ("foreground", lambda program: program.send_signal(signal.SIGTSTP), ("cont", "give")),
        "Ctrl-Z, fg": ("foreground", lambda program: program.type(b"\x1a"), ("give", "cont")),
        "&, fg": ("background", None, ("give",)),
    }
    def left_alone_in_the_background(name, program):
        check(program.stays(), f"{name}: the program ended in the background: {program.ended()}")
        check(program.state() not in ("T", "t"), f"{name}: stopped in the background")
        check(program.terminal_now() == program.terminal_before, f"{name}: the terminal was changed from the background")

    for name, (job, stop, steps) in sequences.items():
        with running(session, [args.hysgraf, "amostras"], folder, job=job) as program:
            session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
            if job == "background":
                left_alone_in_the_background(name, program)
            if stop is not None:
                check(program.wait_for_terminal(raw=True), f"{name}: the terminal is not raw during the wait")
                stop(program)
                check(program.wait_for_state("stopped"), f"{name}: not stopped")
                check(program.terminal_now() == program.terminal_before, f"{name}: the terminal is not set back")
                program.shell("take")
                check(program.wait_for_owner(program.process.pid), f"{name}: the shell did not take the terminal")
            for step in steps:
                program.shell(step)
                if step == "cont":
                    check(program.wait_for_state("running"), f"{name}: SIGCONT did not continue the program")
                if step == "give":
                    check(program.wait_for_owner(program.pid), f"{name}: the job did not get the terminal")
                if step == "cont" and "bg" in name:
                    left_alone_in_the_background(name, program)
            check(program.wait_for_terminal(raw=True), f"{name}: the terminal is not raw in the foreground")
            check(program.stays(), f"{name}: the program ended by itself: {program.ended()}")
            program.type(b"qecho left\n")
            program.wait()
            check(program.job_end() == "exit 0", f"{name}: a key typed: {program.job_end()}: {program.ended()}")
            program.check_terminal_restored()
            check(program.unread_terminal_input() == b"", f"{name}: typed keys were left for the shell")


def case_background_leaves_the_terminal_alone(session, args):
    """Started with "&": no raw mode, no read from the terminal (the program
    is never stopped for either), and a key in the window ends the wait."""
    folder = example_directory(args)
    with running(session, [args.hysgraf, "amostras"], folder, job="background") as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.stays(1.0), f"the program ended by itself: {program.ended()}")
        check(program.state() not in ("T", "t"), "the program was stopped in the background")
        check(program.terminal_now() == program.terminal_before, "the terminal was changed from the background")
        program.type(b"q")
        check(program.stays(), f"a key typed in the terminal of another job ended the wait: {program.ended()}")
        session.press(window, "a")
        program.wait()
        check(program.job_end() == "exit 0", f"a key in the window: {program.job_end()}: {program.ended()}")
        program.check_terminal_restored()


def check_own_report(program, where):
    """The program's numbered report, and no text of Xlib's."""
    check(re.search(rb"Device unavailable in module HYSGRAF  at address 1100:0020", program.stderr) is not None,
          f"{where}: no report of the program's on standard error: {program.stderr!r}")
    check(b"XIO" not in program.stderr and b"X Error" not in program.stderr,
          f"{where}: Xlib's text on standard error: {program.stderr!r}")


def case_server_ends_during_the_wait(session, args):
    """The X server goes away while the diagram waits: the terminal's mode
    back, the program's own report, exit 1."""
    folder = example_directory(args)
    with running(session, [args.hysgraf, "amostras"], folder) as program:
        session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        check(program.wait_for_terminal(raw=True), "the terminal is not raw during the wait")
        session.server.process.kill()
        status = program.wait()
        check(status == 1, f"after the server ended: {program.ended()}")
        program.check_terminal_restored()
        check_own_report(program, "server ended")


def case_window_destroyed_by_another_client(session, args):
    """Another client destroys the window (XDestroyWindow) or kills its
    connection (XKillClient, as xkill does): the program's own report, the
    terminal back, exit 1."""
    folder = example_directory(args)
    for command in ("windowclose", "windowkill"):
        with running(session, [args.hysgraf, "amostras"], folder) as program:
            window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
            check(program.wait_for_terminal(raw=True), f"{command}: the terminal is not raw during the wait")
            session.xdotool(command, window)
            status = program.wait()
            check(status == 1, f"{command}: {program.ended()}")
            program.check_terminal_restored()
            check_own_report(program, command)


def case_server_ends_during_the_report(session, args):
    """The server ends while a fatal report waits on the window: the run
    ends with that report, it does not keep polling."""
    folder = data_directory(args, "OVERFLOW.VSM", OVERFLOW_FILE)
    prompt = "Hit any key to return to system"
    prompt_cells = text_cells(args, [prompt])
    with running(session, [args.hysgraf, "overflow"], folder) as program:
        window = session.find_window("HYSGRAF - OVERFLOW.VSM", program)
        session.wait_for_picture(
            window, lambda p: find_text_row(p, prompt_cells, len(prompt), EXPECTED_SCALE) is not None)
        session.server.process.kill()
        status = program.wait()
        check(status == 1, f"after the server ended: {program.ended()}")
        program.check_terminal_restored()
    check(REPORT_LINE.search(program.stderr) is not None, f"not the drawing's report: {program.stderr!r}")
    check(b"XIO" not in program.stderr, f"Xlib's text on standard error: {program.stderr!r}")


def case_title_in_the_window_with_output_redirected(session, args):
    """With standard output redirected the window shows the same diagram as
    -o, title included, and standard output gets nothing."""
    folder = example_directory(args)
    expected = expected_diagram(args, folder)
    log = os.path.join(folder, "log")
    with running(session, [args.hysgraf, "amostras"], folder, stdout=log) as program:
        window = session.find_window("HYSGRAF - AMOSTRAS.VSM", program)
        same_picture(session, window, expected.enlarged(EXPECTED_SCALE), "diagram")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"a key in the window: {program.ended()}")
    check(program.stdout() == b"", f"standard output of a window run: {program.stdout()!r}")


def text_cells(args, lines):
    """The text grid cells of lines written from row 1, column 1, as the program draws them."""
    path = os.path.join(args.scratch, args.case, "text.png")
    done = subprocess.run([os.path.join(args.helpers, "text_picture"), path, *lines], capture_output=True, timeout=30)
    check(done.returncode == 0, f"text_picture failed: {done.stderr!r}")
    return read_png(path)


def find_text_row(picture, cells, length, scale):
    """The grid row (from 1) whose first length cells, enlarged, equal row 1 of cells."""
    strip = cells.crop(0, 0, 8 * length, 16).enlarged(scale)
    for row in range(1, 31):
        if picture.crop(0, 16 * scale * (row - 1), strip.width, strip.height).rgb == strip.rgb:
            return row
    return None


def case_drawing_failure_is_reported_in_the_window(session, args):
    folder = data_directory(args, "OVERFLOW.VSM", OVERFLOW_FILE)
    prompt = "Hit any key to return to system"
    prompt_cells = text_cells(args, [prompt])
    with running(session, [args.hysgraf, "overflow"], folder) as program:
        # Typed before the prompt: dropped, not taken as the answer to it.
        program.type(b"x")
        window = session.find_window("HYSGRAF - OVERFLOW.VSM", program)
        picture = session.wait_for_picture(
            window, lambda p: find_text_row(p, prompt_cells, len(prompt), EXPECTED_SCALE) is not None)
        prompt_row = find_text_row(picture, prompt_cells, len(prompt), EXPECTED_SCALE)
        if prompt_row is None:
            raise Failure(f"no prompt in the window ({session.keep_failure('prompt', actual=picture)})")
        check(program.stays(), f"the program ended without a key: {program.ended()}")
        session.press(window, "space")
        status = program.wait()
        check(status == 1, f"after the report: {program.ended()}")
        program.check_terminal_restored()
    found = REPORT_LINE.search(program.stderr)
    check(found is not None, f"no report line on standard error: {program.stderr!r}")
    line = found.group(0).decode()
    # The same line, glyph for glyph, two rows above the prompt.
    report_row = find_text_row(picture, text_cells(args, [line]), len(line), EXPECTED_SCALE)
    check(report_row == prompt_row - 2, f"{line!r} is not on the window above the prompt (row {report_row})")


def case_palette_and_resizing(session, args):
    """Every palette colour exactly; after a resize the canvas, enlarged by the
    largest whole factor that fits, sits centred on black."""

    card = Picture(CANVAS[0], CANVAS[1], b"".join(bytes(colour) * 40 for colour in PALETTE) * CANVAS[1])
    folder = data_directory(args, "unused", b"")
    with running(session, [os.path.join(args.helpers, "palette_window")], folder, stdin="pipe") as program:
        window = session.find_window("HYSGRAF - PALETA.VSM", program)
        opened = (CANVAS[0] * EXPECTED_SCALE, CANVAS[1] * EXPECTED_SCALE)
        for size, scale in (opened, EXPECTED_SCALE), ((1500, 1000), 2), ((700, 500), 1):
            if size != opened:
                session.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
            wanted = card.enlarged(scale).centred_on_black(*size)
            same_picture(session, window, wanted, f"card-{size[0]}x{size[1]}")
        session.press(window, "a")
        status = program.wait()
        check(status == 0, f"palette_window: {program.ended()}")


def case_no_display(args):
    """No display: one line on standard error naming the cause and -o, then
    the numbered report; nothing waits."""
    folder = example_directory(args)
    # SDL's own choice as well, where no graphics device could give it a
    # real screen by chance; without XDG_RUNTIME_DIR the Wayland client
    # library would have a line of its own to say before the program's.
    drivers = ["x11", "offscreen"] + ([] if os.path.exists("/dev/dri") else [None])
    for driver in drivers:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        if driver is not None:
            env["SDL_VIDEODRIVER"] = driver  # only so that no real screen is found by chance
        done = subprocess.run([args.hysgraf, "amostras"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        check(done.returncode == 1, f"{driver}: status {done.returncode}")
        check(done.stdout == b"\r\nIllegal function call in module HYSGRAF  at address 1100:0001\r\n",
              f"{driver}: standard output {done.stdout!r}")
        advice = re.search(rb"^hysgraf: n\xc3\xa3o h\xc3\xa1 tela dispon\xc3\xadvel \((.+)\); "
                           rb"use -o ARQUIVO para gravar o diagrama em PNG$", done.stderr, re.M)
        check(advice is not None, f"{driver}: standard error {done.stderr!r}")
        check(done.stderr.startswith(b"hysgraf: "), f"{driver}: a line before the program's: {done.stderr!r}")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def job_shell(mode, job_file, control, command):
    """Runs command as a job of a terminal, as a shell with job control does:
    this process leads a new session whose controlling terminal is standard
    input, the command runs in a process group of its own, in the
    terminal's foreground or not. Writes the job's process id, then how it
    ended ("exit N" or "signal N"), into job_file. Meanwhile it takes the
    words of the control descriptor as commands (Program.shell)."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        os.close(control)
        os.setpgid(0, 0)
        # The terminal from both sides too, so that the program never
        # starts in the foreground job's place without the terminal.
        if mode == "foreground":
            os.tcsetpgrp(0, os.getpid())
        # As a login shell hands them to its jobs: Python ignores SIGPIPE
        # and SIGXFSZ for itself.
        for number in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        os.execv(command[0], command)
    # As a shell does: the job's group from both sides, whichever runs first
    # (once the job has started the program, it has set its group itself).
    with contextlib.suppress(PermissionError):
        os.setpgid(pid, pid)
    if mode == "foreground":
        os.tcsetpgrp(0, pid)
    with open(job_file + ".new", "w") as f:
        f.write(f"{pid}\n")
    os.rename(job_file + ".new", job_file)
    actions = {
        b"take": lambda: os.tcsetpgrp(0, os.getpgrp()),
        b"give": lambda: os.tcsetpgrp(0, pid),
        b"cont": lambda: os.killpg(pid, signal.SIGCONT),
    }
    while True:
        if control is not None and select.select([control], [], [], 0.01)[0]:
            words = os.read(control, 256)
            if not words:
                os.close(control)
                control = None
            for word in words.split():
                with contextlib.suppress(ProcessLookupError):
                    actions[word]()
        elif control is None:
            time.sleep(0.01)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid and (os.WIFEXITED(status) or os.WIFSIGNALED(status)):
            break
    end = f"exit {os.WEXITSTATUS(status)}" if os.WIFEXITED(status) else f"signal {os.WTERMSIG(status)}"
    with open(job_file, "a") as f:
        f.write(end + "\n")
    return 0


def main():
    if len(sys.argv) > 5 and sys.argv[1] == "--job-shell" and sys.argv[5] == "--":
        return job_shell(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[6:])
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--hysgraf", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    try:
        if args.case == "no_display":
            case_no_display(args)
        else:
            missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
            if missing:
                print(f"skipped: {', '.join(missing)} not installed (packages xvfb, xdotool, x11-apps)")
                return SKIP
            server = XServer(os.path.join(args.scratch, f"{args.case}.xvfb.log"),
                             CASE_SCREENS.get(args.case, SCREEN))
            # The server goes however the case ends, Ctrl-C and ctest's
            # timeout (SIGTERM) included.
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
            try:
                CASES[args.case](Session(args, server), args)
            finally:
                server.stop()
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}")
        return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
