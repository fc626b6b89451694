#!/usr/bin/env python3
"""Starts the installed board (the package's /opt/tavorel) under an X server of its own on each kind
of item of the demo show it ships, one kind at a time: a picture, a clip, a page. For each it waits
until the board names the item on stderr and a screenshot shows it, saves that screenshot and
prints one line; the last line sums them up: `board: picture yes, clip yes, page yes`.

scripts/check-arm64.sh runs it inside an arm64 chroot under emulation, where everything is several
times slower than on a real board: the deadlines are long on purpose.

Usage: check-installed-board.py OUT_DIR [--home /opt/tavorel]
Needs Xvfb, ImageMagick (import), PulseAudio and python3-pil; uses the system tests' harness.
The installed config.ini is set aside while it runs and put back afterwards.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "system"))
import harness  # noqa: E402

# One kind a run: the file mask of the demo's item, how long one item stays (the first item comes
# one interval after start-up, and a page needs the web engine started first), how long to wait.
KINDS = {
    "picture": ("01-welcome.png", 5000, 180),
    "clip": ("06-clip.mp4", 5000, 240),
    "page": ("05-today.url", 60000, 420),
}


def near(p, colour, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def small(shot):
    """Judged on a reduced copy: Python is slow under emulation."""
    return list(shot.resize((160, 90)).getdata())


def picture_problems(shot):
    # 01-welcome.png is a blue (20, 60, 140) field with lighter lines and white text, fitted to the
    # whole 1280x720 screen.
    pixels = small(shot)
    share = sum(near(p, (20, 60, 140)) for p in pixels) / len(pixels)
    return None if share > 0.6 else f"{share:.0%} of the screen is the picture's blue"


def page_problems(shot):
    # today.html: a dark green gradient (#0b3d2e to #06251c) with a yellow (#ffd54a) heading.
    pixels = small(shot)
    green = sum(p[1] > p[0] + 10 and p[1] >= p[2] and p[1] < 90 for p in pixels) / len(pixels)
    yellow = sum(p[0] > 200 and p[1] > 170 and p[2] < 140 for p in pixels)
    if green > 0.5 and yellow > 0:
        return None
    return f"{green:.0%} of the screen is the page's green, {yellow} yellow pixels of its heading"


class ClipProblems:
    # The clip is ffmpeg's testsrc2: many colours, and it moves, so two shots in turn differ.
    def __init__(self):
        self.previous = None

    def __call__(self, shot):
        pixels = small(shot)
        colours = len(set(pixels))
        previous, self.previous = self.previous, pixels
        if colours < 30:
            return f"the screen shows {colours} colours, not the test clip"
        if previous is None or previous == pixels:
            return "the picture does not move"
        return None


def run_kind(kind, home, out, work):
    name, interval, deadline = KINDS[kind]
    if not (home / name).is_file():
        return f"the package has no {name}"
    (home / "config.ini").write_text(
        f"[MAIN]\r\nImagesFileMask={name}\r\nNextImageTimer={interval}\r\nNewFilesTimer=60000\r\n")
    root = work / kind
    root.mkdir()
    (root / "run").mkdir(mode=0o700)
    problems = {"picture": picture_problems, "clip": ClipProblems(), "page": page_problems}[kind]
    log_before = (home / "ERROR.LOG").read_bytes() if (home / "ERROR.LOG").exists() else b""
    with harness.Xvfb(root) as x, harness.PulseServer(root) as pulse:
        env = {"PATH": harness.BASE_PATH, "HOME": str(root), "XDG_RUNTIME_DIR": str(root / "run"),
               "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C", "TZ": "UTC", "DBUS_SESSION_BUS_ADDRESS": "disabled:",
               "TAVOREL_DEBUG": "1", **x.env(), **pulse.env()}
        err = out / f"{kind}-stderr.txt"
        start = time.monotonic()
        with open(err, "wb") as stderr:
            proc = subprocess.Popen([str(home / "tavorel")], cwd="/", env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
        try:
            def named():
                if proc.poll() is not None:
                    raise AssertionError(f"the board ended with code {proc.returncode}")
                return f"tavorel: item: {home}/{name}" in err.read_text(errors="replace")
            harness.wait_until(named, deadline, what=f"the board to take up {name}")
            shot = harness.wait_for_screen(x, problems, max(30, deadline - (time.monotonic() - start)))
            shot.save(out / f"{kind}.png")
            if proc.poll() is not None:
                return f"the board ended with code {proc.returncode}"
        except AssertionError as exc:
            if x.last_screenshot is not None:
                x.last_screenshot.save(out / f"{kind}-last.png")
            return str(exc)
        finally:
            seconds = time.monotonic() - start
            harness.stop_process(proc, timeout=60)
    log = (home / "ERROR.LOG").read_bytes() if (home / "ERROR.LOG").exists() else b""
    if log != log_before:
        return f"ERROR.LOG gained lines: {log[len(log_before):][:300]!r}"
    print(f"{kind}: shown after {seconds:.0f} s, screenshot {out / (kind + '.png')}", flush=True)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", type=Path)
    parser.add_argument("--home", type=Path, default=Path("/opt/tavorel"))
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    config = args.home / "config.ini"
    saved = config.read_bytes() if config.exists() else None
    results = {}
    with tempfile.TemporaryDirectory() as work:
        try:
            for kind in KINDS:
                failure = run_kind(kind, args.home, args.out, Path(work))
                if failure:
                    print(f"{kind}: not shown: {failure}", flush=True)
                results[kind] = failure is None
        finally:
            if saved is None:
                config.unlink(missing_ok=True)
            else:
                config.write_bytes(saved)
    print("board: " + ", ".join(f"{kind} {'yes' if ok else 'no'}" for kind, ok in results.items()))
    return 0 if all(results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
