"""Driving Windows programs under Wine on the test's X display as a person would: starting them,
finding their windows, keys and clicks with xdotool, screenshots with their pixels.

The environment names the display (DISPLAY), the Wine prefix (WINEPREFIX), the Wine loader
(VELMORA_WINE64) and the build's programs (VELMORA_BUILD_DIR); screenshots go to
VELMORA_SHOTS_DIR."""
import getpass
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

WINE = os.environ.get("VELMORA_WINE64", "/usr/lib/wine/wine64")
BUILD = os.environ.get("VELMORA_BUILD_DIR", os.getcwd())
PREFIX = os.environ["WINEPREFIX"]
SHOTS = os.environ.get("VELMORA_SHOTS_DIR", os.path.join(BUILD, "e2e-shots"))
# Long enough for a cold Wine start of a program on a loaded machine.
PATIENCE = 60


def wait_for(condition, timeout=PATIENCE, what="the condition"):
    """Polls until condition() gives a true value, which it returns; fails the test after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def output(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def roaming_folder():
    """The prefix's %APPDATA% on the Linux side."""
    return os.path.join(PREFIX, "drive_c", "users", getpass.getuser(), "AppData", "Roaming")


def prefix_processes(image):
    """Unix ids of the Windows processes of this image name running in our prefix."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().decode(errors="replace")
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if image.lower() in command.lower() and f"WINEPREFIX={PREFIX}".encode() in environment:
            found.append(int(entry))
    return found


class Program:
    """A Windows program started under Wine; killed at the end if it is still running."""

    def __init__(self, program, *arguments, cwd=None):
        self.output_path = os.path.join(SHOTS, f"{os.path.basename(program)}-{time.monotonic_ns()}.out")
        self.output = open(self.output_path, "w+")
        self.process = subprocess.Popen([WINE, program, *arguments], cwd=cwd, stdout=self.output,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def lines(self):
        with open(self.output_path) as f:
            return [line.rstrip("\r\n") for line in f]

    def wait_line(self, start, timeout=PATIENCE):
        """The first output line that starts with start (a text or a tuple of texts)."""
        return wait_for(lambda: next((l for l in self.lines() if l.startswith(start)), None), timeout,
                        f"a line starting {start!r}")

    def ended(self):
        return self.process.poll() is not None

    def wait_end(self, timeout=PATIENCE):
        wait_for(self.ended, timeout, "the program's end")
        return self.process.returncode

    def windows(self, name=".*"):
        """Its visible windows whose title matches name."""
        ids = output("xdotool", "search", "--onlyvisible", "--name", name).split()
        return [w for w in ids if output("xdotool", "getwindowpid", w) == str(self.process.pid)]

    def close(self):
        if not self.ended():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.output.close()


def geometry(window):
    """(left, top, width, height) of an X window."""
    values = dict(line.split("=", 1) for line in output("xdotool", "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screenshot(name):
    """The whole screen, kept as SHOTS/name.png for a person to look at."""
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def pixel(path, x, y):
    """(red, green, blue) of one pixel of a screenshot."""
    text = output("convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
    found = re.search(r"\((\d+),(\d+),(\d+)", text)
    return tuple(int(v) for v in found.groups()) if found else None


def mean_colour(path, x, y, width, height):
    """(red, green, blue) of a rectangle of a screenshot, averaged, from 0 to 255."""
    text = output("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "-resize", "1x1!", "-depth", "8",
                  "txt:-")
    found = re.search(r"\((\d+),(\d+),(\d+)", text)
    return tuple(int(v) for v in found.groups()) if found else None


def focus(window):
    """Gives the window the keyboard: there is no window manager to do it."""
    subprocess.run(["xdotool", "windowfocus", window], check=False)


def activate(window):
    """A click on the window's top margin: the window takes the keyboard, nothing is pressed."""
    left, top, width, _ = geometry(window)
    click(left + width // 2, top + 8)


def keys(window, *names):
    focus(window)
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def typed(window, text):
    focus(window)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def click(x, y, button=1, repeat=1):
    # No --sync: it waits for a motion, and there is none when the pointer is there already.
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                    "--delay", "80", str(button)], check=True)


class DesktopTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.close()

    def start(self, program, *arguments, cwd=None):
        started = Program(program, *arguments, cwd=cwd)
        self.programs.append(started)
        return started


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)
