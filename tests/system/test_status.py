"""What a board tells an operator who is not in front of it: the status file and the metrics file
(config.ini's StatusFile and MetricsFile) checked against what is on screen, while the share is
stuck, after a failed item and off by timetable; and SCREENSHOT.APP, whose PNG is compared with
the display (an X screenshot on X11, grim on Wayland) while a clip plays and while a page shows.

A reader polls both files in a loop from the board's start to the test's end: every read must
parse, so a half-written file would be seen. promtool is not installed here (Debian's prometheus
package brings the whole server), so the metrics are read by the small parser below, which holds
them to the text format's rules.
"""

import json
import os
import re
import signal
import socket
import threading
import time
from datetime import datetime, timezone

import pytest
from PIL import Image, ImageChops

import harness
import video_support
import web_support
from harness import wait_until
from video_support import gst_registry  # noqa: F401 (fixture)
from test_share import AGAIN, STOPPED, share, share_board  # noqa: F401 (share: fixture)

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
PAGE_BLUE = (0, 0, 200)


# ----------------------------------------------------------------------------------------------
# Reading the files

_SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*)\} (\S+)$')
_LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"')


def parse_metrics(text: str) -> dict:
    """{(name, frozenset of labels): value}; raises ValueError where the text format is broken:
    a sample whose family has no # HELP and # TYPE before it, a counter not ending in _total, a
    TYPE twice, a series twice, a value that is no number, no final line break."""
    if not text.endswith("\n"):
        raise ValueError("no final line break")
    helped, types, samples = set(), {}, {}
    for line in text.splitlines():
        if line.startswith("# HELP "):
            helped.add(line.split(" ")[2])
        elif line.startswith("# TYPE "):
            _, _, name, kind = line.split(" ", 3)
            if name not in helped or name in types or kind not in ("counter", "gauge"):
                raise ValueError(f"TYPE out of place: {line}")
            if kind == "counter" and not name.endswith("_total"):
                raise ValueError(f"counter without _total: {line}")
            types[name] = kind
        else:
            m = _SAMPLE.match(line)
            if not m or m.group(1) not in types:
                raise ValueError(f"not a sample of an announced family: {line!r}")
            key = (m.group(1), frozenset(_LABEL.findall(m.group(2))))
            if key in samples:
                raise ValueError(f"series twice: {line}")
            samples[key] = float(m.group(3))
    return samples


def metric(samples, name, **labels):
    want = set(labels.items())
    found = [v for (n, ls), v in samples.items() if n == name and want <= set(ls)]
    return found[0] if len(found) == 1 else None


class FileReader:
    """Reads the status and metrics files in a loop on a thread of its own, keeping every status
    seen and every read that did not parse."""

    def __init__(self, status_path, metrics_path=None):
        self.status_path, self.metrics_path = status_path, metrics_path
        self.statuses, self.metrics, self.broken = [], None, []
        self.reads = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            for path, parse in ((self.status_path, json.loads), (self.metrics_path, parse_metrics)):
                if path is None:
                    continue
                try:
                    text = path.read_text("utf-8")
                except FileNotFoundError:
                    continue
                self.reads += 1
                try:
                    value = parse(text)
                except ValueError as exc:
                    self.broken.append(f"{path.name}: {exc}: {text[:200]!r}")
                    continue
                if path is self.status_path:
                    if not self.statuses or self.statuses[-1] != value:
                        self.statuses.append(value)
                else:
                    self.metrics = value
            time.sleep(0.005)

    def latest(self):
        return self.statuses[-1] if self.statuses else None

    def wait_for(self, predicate, timeout=harness.DEFAULT_TIMEOUT, what="a status"):
        return wait_until(lambda: next((s for s in reversed(self.statuses) if predicate(s)), None),
                          timeout, interval=0.05, what=what)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        assert not self.broken, f"a reader saw a file that did not parse: {self.broken[:3]}"


def timestamp(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00"))


def listening_sockets(pids):
    """Listening TCP sockets and bound UDP sockets held by the given processes."""
    inodes = set()
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:
            continue
    found = []
    for table, listening in (("tcp", "0A"), ("tcp6", "0A"), ("udp", "07"), ("udp6", "07")):
        with open(f"/proc/net/{table}") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == listening and fields[9] in inodes:
                    found.append(f"{table} {fields[1]}")
    return found


def board_processes(board):
    return [board.pid] + web_support.descendants(board.pid)


def mostly(shot, colour, share=0.95):
    pixels = shot.convert("RGB").getdata()
    return sum(1 for p in pixels if video_support.near(p, colour)) >= share * len(pixels)


def differing_share(a, b, tolerance=40):
    """The share of pixels of two images of one size that differ by more than tolerance in any
    channel."""
    assert a.size == b.size, f"sizes differ: {a.size} and {b.size}"
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getdata()
    return sum(1 for p in diff if max(p) > tolerance) / (a.width * a.height)


def shoot(board, timeout=harness.DEFAULT_TIMEOUT):
    """Drops SCREENSHOT.APP and returns the PNG the board writes beside it."""
    png = board.start_dir / "SCREENSHOT.PNG"
    if png.exists():
        png.unlink()
    (board.start_dir / "SCREENSHOT.APP").write_bytes(b"")
    wait_until(png.exists, timeout, what="SCREENSHOT.PNG")
    assert not (board.start_dir / "SCREENSHOT.APP").exists()
    return Image.open(png).convert("RGB")


# ----------------------------------------------------------------------------------------------
# The status file and the metrics file against the screen

def test_the_status_follows_a_picture_a_clip_and_a_page(xvfb, make_board, http_server, gst_registry):
    harness.write_file(http_server.root_dir / "blue.html", web_support.coloured_page(PAGE_BLUE))

    def files(show):
        harness.write_file(show / "a.png", video_support.picture(RED))
        video_support.clip(show / "b.mp4", colour=GREEN, size=(320, 180), seconds=4)
        harness.write_file(show / "c.url", web_support.shortcut(http_server.url("blue.html")))
    board, show = video_support.video_board(
        make_board, xvfb, gst_registry, files, start=False, env=dict(web_support.WEB_ENV),
        config="NextImageTimer=4000\nNewFilesTimer=60000\nStretchImage=1\nKeepAspectRatio=0\n"
               "NoSound=1\nAllowLocalAddresses=1\n"
               "StatusFile=status/board.json\nMetricsFile=status/board.prom\n")
    # Paths without a folder name a place seen from the start directory, as config.ini's others do.
    (board.start_dir / "status").mkdir()
    status_path, metrics_path = board.start_dir / "status/board.json", board.start_dir / "status/board.prom"
    with FileReader(status_path, metrics_path) as reader:
        board.start()
        box = harness.clip_box(board.geometry(), xvfb.root_size())

        def on_screen(kind, name, colour):
            status = reader.wait_for(lambda s: s["item"]["kind"] == kind, 60, what=f"the {kind} in the status")
            assert status["item"]["path"] == f"{show}/{name}"
            harness.wait_for_screen(xvfb, lambda shot: None if mostly(shot.crop(box), colour)
                                    else f"the window is not {colour} while the status says {name}", 10)
            assert status["pid"] == board.pid and status["version"] == "1.8"
            assert status["mode"] == "folder" and status["timetable"] == "on"
            assert status["share"] == {"state": "answering", "notAnsweringSince": None}
            assert status["restarts"] == {"afterFailure": 0, "byWatchdog": 0, "renewals": 0}
            assert status["lastError"]["line"] is None
            assert status["board"] == socket.gethostname()
            started, since = timestamp(status["started"]), timestamp(status["item"]["since"])
            assert started <= since <= timestamp(status["written"])
            assert status["memory"]["boardBytes"] > 0
            return status

        picture = on_screen("picture", "a.png", RED)
        assert picture["item"]["decoder"] is None
        clip = on_screen("clip", "b.mp4", GREEN)
        # The clip is H.264: whichever plugin decodes it says so in its name.
        assert clip["item"]["decoder"] and "264" in clip["item"]["decoder"], clip["item"]
        page = on_screen("page", "c.url", PAGE_BLUE)
        assert page["itemsShown"] > clip["itemsShown"] > picture["itemsShown"] >= 1
        # The page's engine processes are counted once they run (at the next write).
        later = reader.wait_for(lambda s: s["memory"]["webProcesses"] > 0, 30, what="web processes counted")
        assert later["memory"]["webBytes"] > 0

        samples = wait_until(lambda: reader.metrics, what="the metrics file")
        host = socket.gethostname()
        assert metric(samples, "tavorel_info", board=host, version="1.8") == 1
        assert metric(samples, "tavorel_items_shown_total", board=host) >= 3
        assert metric(samples, "tavorel_share_answering", board=host) == 1
        assert metric(samples, "tavorel_off_by_timetable", board=host) == 0
        assert metric(samples, "tavorel_restarts_total", board=host, reason="failure") == 0
        assert metric(samples, "tavorel_memory_bytes", board=host, process="board") > 0
        assert metric(samples, "tavorel_start_time_seconds", board=host) == \
            timestamp(later["started"]).timestamp()
        assert reader.reads > 100

    # The files are the board's only news: no port is open.
    assert listening_sockets(board_processes(board)) == []
    # Nothing but the two files lies beside them: the temporary files were renamed.
    assert sorted(os.listdir(board.start_dir / "status")) == ["board.json", "board.prom"]


def test_without_the_keys_nothing_is_written(xvfb, make_board):
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=300\nNewFilesTimer=300\n",
                       files={"a.png": video_support.picture(RED), "b.png": video_support.picture(BLUE)})
    before = set(os.listdir(board.start_dir))
    board.wait_for_stderr("tavorel: item: ", count=6)
    assert set(os.listdir(board.start_dir)) == before
    assert set(os.listdir(board.dir)) == {"start", "home", "runtime", "stdout.txt", "stderr.txt"}


@pytest.mark.skipif(not os.path.exists("/dev/fuse") or os.geteuid() != 0,
                    reason="needs /dev/fuse and root to mount it")
def test_the_status_tells_a_stuck_share_and_its_return(xvfb, make_board, share):
    share.put("a.png", RED)
    share.put("b.png", BLUE)
    board = share_board(make_board, xvfb, share, start=False, extra="StatusFile=status.json\n")
    with share.answering_at_end(), FileReader(board.start_dir / "status.json") as reader:
        board.start()
        reader.wait_for(lambda s: s["itemsShown"] >= 2, what="the show running")
        share.hang()
        board.wait_for_stderr(STOPPED, timeout=20)
        stuck = reader.wait_for(lambda s: s["share"]["state"] == "not answering", 15,
                                what="the stuck share in the status")
        assert STOPPED in stuck["lastError"]["line"]
        assert timestamp(stuck["share"]["notAnsweringSince"]) >= timestamp(stuck["started"])
        # It stays told while the share stays stuck (the timetable tick writes every 10 s).
        reader.wait_for(lambda s: s["written"] != stuck["written"], 15, what="a later write")
        assert reader.latest()["share"] == stuck["share"]
        shown = reader.latest()["itemsShown"]
        share.answer()
        back = reader.wait_for(lambda s: s["share"]["state"] == "answering" and s["itemsShown"] > shown,
                               30, what="the share back in the status")
        assert back["share"]["notAnsweringSince"] is None
        assert AGAIN in back["lastError"]["line"]


def test_the_status_after_a_failed_item_tells_the_error_and_the_restart(xvfb, make_board):
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=400\nNewFilesTimer=300\nStatusFile=status.json\n"
                       "MetricsFile=board.prom\n",
                       files={"ERROR.LOG": b"", "a.png": video_support.picture(RED), "zero.png": b""},
                       start=False)
    failed_line = f"On Item: {board.start_dir}/zero.png"
    with FileReader(board.start_dir / "status.json", board.start_dir / "board.prom") as reader:
        board.start()
        # The failing copy writes its error before it hands over.
        own = reader.wait_for(lambda s: s["pid"] == board.pid and s["lastError"]["line"] == failed_line,
                              what="the failure in the failing copy's status")
        assert own["lastError"]["count"] >= 2
        assert board.wait_exit() == 0
        # The fresh copy counts the restart, and tells the error that caused it.
        fresh = reader.wait_for(lambda s: s["pid"] != board.pid and s["restarts"]["afterFailure"] >= 1,
                                what="the fresh copy's status")
        assert fresh["lastError"]["line"] == failed_line
        assert fresh["lastError"]["time"] == own["lastError"]["time"]
        assert fresh["restarts"]["byWatchdog"] == 0 and fresh["restarts"]["renewals"] == 0
        samples = wait_until(lambda: reader.metrics if metric(
            reader.metrics or {}, "tavorel_restarts_total", reason="failure") else None,
            what="the restart in the metrics")
        assert metric(samples, "tavorel_restarts_total", reason="failure") >= 1
        assert metric(samples, "tavorel_last_error_time_seconds") == \
            timestamp(own["lastError"]["time"]).timestamp()


def test_the_status_counts_restarts_by_the_watchdog_and_after_a_crash(xvfb, make_board):
    from test_hang import StoppedThread
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=300\nNewFilesTimer=400\nStatusFile=status.json\n",
                       files={"a.png": video_support.picture(RED), "b.png": video_support.picture(BLUE)},
                       env={"TAVOREL_WATCHDOG_SECONDS": "3"}, start=False)
    with FileReader(board.start_dir / "status.json") as reader:
        board.start()
        reader.wait_for(lambda s: s["itemsShown"] >= 3, what="the show running")
        with StoppedThread(board.pid):
            fresh = reader.wait_for(lambda s: s["pid"] != board.pid, 60, what="the fresh copy's status")
        assert fresh["restarts"] == {"afterFailure": 0, "byWatchdog": 1, "renewals": 0}
        assert fresh["lastError"]["line"] == "Watchdog: the board did not answer for 3 s and is restarted"
        # A crash of that copy counts as a restart after a failure, beside the watchdog's.
        os.kill(fresh["pid"], signal.SIGSEGV)
        third = reader.wait_for(lambda s: s["pid"] not in (board.pid, fresh["pid"]), 60,
                                what="the status of the copy after the crash")
        assert third["restarts"] == {"afterFailure": 1, "byWatchdog": 1, "renewals": 0}


def test_the_status_counts_a_renewal(xvfb, make_board, http_server):
    harness.write_file(http_server.root_dir / "blue.html", web_support.coloured_page(PAGE_BLUE))
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=1500\nNewFilesTimer=60000\nAllowLocalAddresses=1\n"
                       "StatusFile=status.json\n",
                       files={"a.url": web_support.shortcut(http_server.url("blue.html")),
                              "b.png": video_support.picture(RED)},
                       env={**web_support.WEB_ENV, "TAVOREL_WEB_LOADS_PER_COPY": "1"}, start=False)
    with FileReader(board.start_dir / "status.json") as reader:
        board.start()
        fresh = reader.wait_for(lambda s: s["pid"] != board.pid, 60, what="the fresh copy's status")
        assert fresh["restarts"] == {"afterFailure": 0, "byWatchdog": 0, "renewals": 1}
        # Nothing failed: no error line is carried over.
        assert fresh["lastError"]["line"] is None


def test_the_status_off_by_timetable(xvfb, make_board):
    days = "".join(f"{d}On=11:59pm\n{d}Off=12:00am\n" for d in ("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"))
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=700\nNewFilesTimer=60000\nStatusFile=status.json\n"
                       "MetricsFile=board.prom\n[SCHEDULE]\nEnableSchedule=1\nDisplayOff=1\n" + days,
                       files={"a.png": video_support.picture(GREEN)}, start=False)
    with FileReader(board.start_dir / "status.json", board.start_dir / "board.prom") as reader:
        board.start()
        box = harness.clip_box(board.geometry(), xvfb.root_size())
        off = reader.wait_for(lambda s: s["timetable"] == "off by timetable", 30, what="off in the status")
        assert off["item"] == {"path": None, "kind": None, "since": None, "decoder": None}
        # This X server has no DPMS: the board blanks the window but cannot say the display is off.
        later = reader.wait_for(lambda s: s["written"] != off["written"], 15, what="a later write")
        assert later["displayPower"] is None
        board.wait_for_stderr("DisplayOff cannot switch the display off through X")
        # Inside the blank panel's one-pixel edge.
        inner = (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1)
        harness.wait_for_screen(xvfb, lambda shot: None if all(
            harness.is_black(shot.getpixel(p)) for p in video_support.sample_points(inner))
            else "the window is not black", 10)
        wait_until(lambda: metric(reader.metrics or {}, "tavorel_off_by_timetable") == 1,
                   what="off in the metrics")
        assert metric(reader.metrics, "tavorel_item_since_seconds") is None


# ----------------------------------------------------------------------------------------------
# SCREENSHOT.APP

def quadrant_clip(path, seconds=15):
    still = path.with_suffix(".png")
    video_support.quadrant_picture((320, 180)).save(still)
    video_support._ffmpeg(["-loop", "1", "-i", str(still), "-t", str(seconds), "-r", "30", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p"], path)
    still.unlink()


def screenshot_board(make_board, x, http_server, gst_registry, extra=""):
    harness.write_file(http_server.root_dir / "page.html", web_support.coloured_page(PAGE_BLUE))

    def files(show):
        quadrant_clip(show / "a.mp4")
        harness.write_file(show / "b.url", web_support.shortcut(http_server.url("page.html")))
    board, _ = video_support.video_board(
        make_board, x, gst_registry, files, env=dict(web_support.WEB_ENV),
        config="NextImageTimer=8000\nNewFilesTimer=300\nNoSound=1\nAllowLocalAddresses=1\n"
               "StatusFile=status.json\n" + extra)
    return board


def kind_shown(board):
    try:
        return json.loads((board.start_dir / "status.json").read_text())["item"]["kind"]
    except (OSError, ValueError):
        return None


def quadrants_problems(box):
    def problems(shot):
        got = video_support.quadrants_of(shot, box)
        if all(video_support.near(g, w) for g, w in zip(got, video_support.QUADRANTS)):
            return None
        return f"quadrants {got}"
    return problems


def test_screenshot_app_on_x11_with_a_clip_playing_and_a_page(xvfb, make_board, http_server, gst_registry):
    board = screenshot_board(make_board, xvfb, http_server, gst_registry)
    geo = board.geometry()
    box = harness.clip_box(geo, xvfb.root_size())
    wait_until(lambda: kind_shown(board) == "clip", 60, what="the clip")
    harness.wait_for_screen(xvfb, quadrants_problems(box), 20)

    shot = shoot(board)
    assert shot.size == (geo.width, geo.height)
    assert quadrants_problems((0, 0, shot.width, shot.height))(shot) is None
    assert differing_share(shot, xvfb.screenshot().crop(box)) < 0.01
    assert board.is_running()

    # The clip ends (15 s) and the page follows for 8 s: it comes out of the window's drawing too.
    wait_until(lambda: kind_shown(board) == "page", 90, what="the page")
    harness.wait_for_screen(xvfb, lambda s: None if mostly(s.crop(box), PAGE_BLUE) else "no page", 30)
    shot = shoot(board)
    assert mostly(shot, PAGE_BLUE)
    assert differing_share(shot, xvfb.screenshot().crop(box)) < 0.01


def test_screenshot_app_on_wayland_matches_grim(sway, make_board, http_server, gst_registry):
    board = screenshot_board(make_board, sway, http_server, gst_registry)
    sway.wait_for_view(board.pid, lambda v: v.fullscreen, what="full screen")
    output = next(l for l in board.stderr().splitlines()
                  if l.startswith("tavorel: screens: "))[len("tavorel: screens: "):].split()[0]
    size = harness.Sway.OUTPUTS[output]
    full = (0, 0, size.width, size.height)
    wait_until(lambda: kind_shown(board) == "clip", 60, what="the clip")
    wait_until(lambda: quadrants_problems(full)(sway.screenshot(output)) is None, 20,
               what="the clip on the output")

    shot = shoot(board)
    assert shot.size == (size.width, size.height)
    assert quadrants_problems(full)(shot) is None
    assert differing_share(shot, sway.screenshot(output)) < 0.01

    wait_until(lambda: kind_shown(board) == "page", 90, what="the page")
    wait_until(lambda: mostly(sway.screenshot(output), PAGE_BLUE), 30, what="the page on the output")
    shot = shoot(board)
    assert mostly(shot, PAGE_BLUE)
    assert differing_share(shot, sway.screenshot(output)) < 0.01


def test_the_screenshot_in_the_shown_folder_is_no_item(xvfb, make_board):
    # The default folder is the program's own, where SCREENSHOT.PNG lands; the mask takes *.png.
    board = make_board(xvfb, "[MAIN]\nNextImageTimer=300\nNewFilesTimer=300\n",
                       files={"a.png": video_support.picture(RED), "b.png": video_support.picture(BLUE)})
    board.wait_for_stderr("tavorel: item: ", count=2)
    shot = shoot(board)
    assert shot.size == xvfb.root_size()
    # Long past the two seconds a new file waits before it may be shown.
    shown = board.stderr().count("tavorel: item: ")
    board.wait_for_stderr("tavorel: item: ", count=shown + 12, timeout=30)
    assert "SCREENSHOT.PNG" not in board.stderr()
