"""Web shortcuts seen from outside: live pages over the whole window without scroll bars, slow
scrolling, the interval that starts when a page has loaded or failed, pages left loaded behind a
picture, a caption over a page, and a show without shortcuts that never starts the web engine.

Pages come from a web server on 127.0.0.1 started by the test, or from files. The board names
its web events on stderr ("tavorel: web: navigate|loaded|failed ...", TAVOREL_DEBUG=1).
"""

import io
import ipaddress
import math
import os
import re
import socket
import struct
import time
import wave

import pytest
from PIL import Image

from pathlib import Path

import harness
from harness import wait_until
from playlist_support import caption_over, make_playlist_board, red_caption_rtf
from web_support import (WEB_ENV, EventClock, SlowResource, banded_page, closed_port, coloured_page,
                         engine_processes, scroll_offset, shortcut)

WIDTH, HEIGHT = 1280, 720
GREEN = (0, 160, 0)
BLUE_PICTURE = (0, 0, 200)


# The test's pages come from a server on 127.0.0.1, an address of the board's own machine: only
# config.ini's switch lets pages reach it.
LOCAL = "AllowLocalAddresses=1\n"


def config(extra="", interval=60000):
    return f"[MAIN]\nNextImageTimer={interval}\nNewFilesTimer=60000\n{LOCAL}{extra}"


def web_board(make_board, x, cfg, files, **kwargs):
    return make_board(x, cfg, files=files, env=dict(WEB_ENV), **kwargs)


def is_green(rgb):
    return all(abs(a - b) <= 6 for a, b in zip(rgb[:3], GREEN))


def gap_after(events, start, end):
    """Time from the first web load event (loaded/failed) in [start, end) to end."""
    ends = [t for t, text in events if start <= t < end and text.startswith(("loaded ", "failed "))]
    assert ends, f"no load event between {start:.2f} and {end:.2f}: {events}"
    return end - ends[0]


# ----------------------------------------------------------------------------------------------
# On screen

@pytest.mark.parametrize("shrink", [False, True], ids=["whole-monitor", "MaxWidth-MaxHeight"])
def test_a_coloured_page_covers_the_window_without_scroll_bars(xvfb, make_board, http_server, shrink):
    harness.write_file(http_server.root_dir / "green.html", coloured_page(GREEN))
    extra = "MaxWidth=900\nMaxHeight=500\nOffsetX=100\nOffSetY=60\n" if shrink else ""
    board = web_board(make_board, xvfb, config(extra, interval=500),
                      {"page.url": shortcut(http_server.url("green.html"))})
    geo = board.wait_for_geometry(harness.Geometry(100, 60, 900, 500) if shrink else
                                  harness.Geometry(0, 0, WIDTH, HEIGHT))
    box = harness.clip_box(geo, (WIDTH, HEIGHT))

    def problems(shot):
        window = shot.crop(box)
        others = window.width * window.height - harness.count_pixels(window, is_green)
        if others:
            bad = harness.find_color_bbox(window, lambda p: not is_green(p))
            return f"{others} pixels of the window are not the page's colour, within {bad}"
        if shrink and harness.non_white_outside(shot, box):
            return "the page shows outside the window"
        return None

    # The whole window is the page: no border, no scroll bar at the right or bottom edge.
    harness.wait_for_screen(xvfb, problems, timeout=40)
    assert "/green.html" in http_server.requests()
    # The page is shown anew at each item: it stays covered and styled.
    wait_until(lambda: board.stderr().count("tavorel: web: loaded http") >= 3, 30,
               what="the page loaded three times")
    harness.wait_for_screen(xvfb, problems)
    assert engine_processes(board), "no web engine process runs for a show with a web page"
    if os.geteuid() == 0:
        assert board.stderr().count("sandbox is switched off") == 1
    assert "tavorel: error:" not in board.stderr()


def test_a_show_without_shortcuts_starts_no_web_engine(xvfb, make_board):
    picture = Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)
    board = make_board(xvfb, config(interval=300), files={"a.png": picture, "b.png": picture},
                       env=dict(WEB_ENV))
    board.main_window()
    with EventClock(board) as clock:
        clock.wait_items(6)
    assert engine_processes(board) == []
    assert "tavorel: web:" not in board.stderr()
    assert "sandbox" not in board.stderr()


def test_a_caption_over_a_web_page(xvfb, make_board, http_server):
    harness.write_file(http_server.root_dir / "green.html", coloured_page(GREEN))
    items = [{"FileName": "page.url", "AddRichText": "sale.rtf", "duration": 60000}]
    files = {"page.url": shortcut(http_server.url("green.html")), "sale.rtf": red_caption_rtf()}
    make_playlist_board(make_board, xvfb, items, files, config_extra=LOCAL, env=dict(WEB_ENV))

    def problems(shot):
        return caption_over(shot, is_green, "the page")

    harness.wait_for_screen(xvfb, problems, timeout=40)


def test_a_page_without_a_background_shows_white_with_its_black_text(xvfb, make_board, http_server):
    harness.write_file(http_server.root_dir / "plain.html",
                       "<html><body><h1 style='font-size:80px'>Opening hours</h1>"
                       "<p style='font-size:40px'>Monday to Friday, nine to five.</p></body></html>")
    web_board(make_board, xvfb, config(interval=3000),
              {"page.url": shortcut(http_server.url("plain.html"))})

    def problems(shot):
        white = harness.count_pixels(shot, lambda p: min(p[:3]) >= 250)
        dark = harness.find_color_bbox(shot, lambda p: max(p[:3]) <= 40)
        if white < WIDTH * HEIGHT * 0.8:
            return f"only {white} white pixels"
        if dark is None or dark[1] > 200 or dark[0] > 100:
            return f"no black text at the top left: {dark}"
        return None

    harness.wait_for_screen(xvfb, problems, timeout=40)


def test_a_page_starts_its_own_audio_and_video(xvfb, make_board, http_server):
    # One second of a quiet tone; the page turns green once both elements play, red if either is
    # refused.
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(struct.pack("<h", int(800 * math.sin(i / 4))) for i in range(8000)))
    harness.write_file(http_server.root_dir / "tone.wav", buffer.getvalue())
    harness.write_file(http_server.root_dir / "media.html", """<html><body style='margin:0'>
        <audio src='tone.wav' loop></audio><video src='tone.wav' loop></video><script>
        Promise.all([...document.querySelectorAll('audio, video')].map(m => m.play())).then(
            () => { document.body.style.background = 'rgb(0,160,0)'; },
            e => { document.body.style.background = 'rgb(160,0,0)'; console.log(e.name); });
        </script></body></html>""")
    web_board(make_board, xvfb, config(interval=3000),
              {"page.url": shortcut(http_server.url("media.html"))})

    def problems(shot):
        rgb = shot.getpixel((640, 600))
        return None if is_green(rgb) else f"the page shows {rgb}, not the green of playing media"

    harness.wait_for_screen(xvfb, problems, timeout=40)


# ----------------------------------------------------------------------------------------------
# Scrolling

def timed_offset(x):
    before = time.monotonic()
    shot = x.screenshot()
    return (before + time.monotonic()) / 2, scroll_offset(shot)


def speed(x, seconds=2.0):
    t1, o1 = timed_offset(x)
    time.sleep(seconds)
    t2, o2 = timed_offset(x)
    assert o1 is not None and o2 is not None, "the banded page is not on screen"
    return (o2 - o1) / (t2 - t1), o2


def banded_board(make_board, x, http_server, extra, page=None):
    """One web item in playlist mode, on screen for a minute: the banded page, or `page`."""
    harness.write_file(http_server.root_dir / "page.html", page or banded_page())
    items = [{"FileName": "page.url", "duration": 60000}]
    return make_playlist_board(make_board, x, items, {"page.url": shortcut(http_server.url("page.html"))},
                               config_extra=LOCAL + extra, env=dict(WEB_ENV))


def test_a_page_scrolls_by_scrollspeed_every_40_ms(xvfb, make_board, http_server):
    board = banded_board(make_board, xvfb, http_server, "ScrollWebpage=1\nscrollspeed=4\n")
    wait_until(lambda: (scroll_offset(xvfb.screenshot()) or 0) > 0, 40, what="the page scrolling")

    # 4 pixels every 40 ms: 100 pixels a second (timer ticks that come late are not made up).
    pace, _ = speed(xvfb)
    assert 60 <= pace <= 125, f"the page moved {pace:.0f} px/s, expected about 100"

    # scrollspeed is read at every tick: 0 stands still, a negative value moves up.
    def rewrite(speed_value):
        text = board.start_dir.joinpath("config.ini").read_text().replace("\r\n", "\n")
        board.write_config(re.sub(r"scrollspeed=-?\d+", f"scrollspeed={speed_value}", text))

    rewrite(0)
    time.sleep(0.5)
    pace, offset = speed(xvfb, 1.5)
    assert pace == 0, f"the page moved {pace:.0f} px/s with scrollspeed=0"
    assert offset > 100
    rewrite(-2)
    time.sleep(0.3)
    pace, _ = speed(xvfb, 1.5)
    assert -65 <= pace <= -25, f"the page moved {pace:.0f} px/s with scrollspeed=-2, expected about -50"
    assert "tavorel: error:" not in board.stderr()


def test_without_scrollwebpage_a_page_stands_still(xvfb, make_board, http_server):
    board = banded_board(make_board, xvfb, http_server, "ScrollWebpage=0\nscrollspeed=10\n")
    board.wait_for_stderr("tavorel: web: loaded http://", 40)
    wait_until(lambda: scroll_offset(xvfb.screenshot()) == 0, 20, what="the top of the page on screen")
    pace, offset = speed(xvfb, 2.0)
    assert (pace, offset) == (0, 0)


def test_a_page_can_neither_see_nor_break_the_boards_own_scripts(xvfb, make_board, http_server):
    # The page hides its body from scripts and replaces window.scrollBy, in its own script world;
    # the board styles and scrolls it all the same, from a world of its own.
    breaker = ("<script>Object.defineProperty(document, 'body', {get() { throw new Error('<b>x</b>'); }});"
               "window.scrollBy = function () { throw new Error('<b>no scrolling</b>'); };</script>")
    harness.write_file(http_server.root_dir / "page.html", banded_page().replace("<body>", "<body>" + breaker))
    items = [{"FileName": "page.url", "duration": 4000}, {"FileName": "b.png", "duration": 60000}]
    board = make_playlist_board(make_board, xvfb, items, {
        "page.url": shortcut(http_server.url("page.html")),
        "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)},
        config_extra=LOCAL + "ScrollWebpage=1\nscrollspeed=4\n", env=dict(WEB_ENV))
    with EventClock(board) as clock:
        wait_until(lambda: (scroll_offset(xvfb.screenshot()) or 0) > 40, 40, what="the page scrolling")
        # Styled: no scroll bar at the right edge, the bands reach it.
        shot = xvfb.screenshot()
        assert scroll_offset(shot, x=WIDTH - 3) is not None, "a scroll bar at the right edge"
        items_seen = clock.wait_items(2, 40)
    assert [n for _, n in items_seen[:2]] == ["page.url", "b.png"]
    gap = gap_after(clock.web(), items_seen[0][0], items_seen[1][0])
    assert 3.0 <= gap <= 5.5, gap
    assert "tavorel: error:" not in board.stderr()
    assert len(board.windows()) == 1, "a box appeared"


# ----------------------------------------------------------------------------------------------
# The interval and the items that follow

def test_the_interval_starts_when_the_page_has_loaded(xvfb, make_board, http_server):
    with SlowResource(delay=2.5) as slow:
        harness.write_file(http_server.root_dir / "slow.html",
                           f"<html><body style='background:rgb(0,160,0)'><img src='{slow.url()}'></body></html>")
        board = web_board(make_board, xvfb, config(interval=1000), {
            "a.url": shortcut(http_server.url("slow.html")),
            "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)})
        with EventClock(board) as clock:
            items = clock.wait_items(2, 40)
    (t_a, a), (t_b, b) = items[:2]
    assert (a, b) == ("a.url", "b.png")
    loads = [(t, text) for t, text in clock.web() if text.startswith(("loaded", "failed"))]
    assert loads and loads[0][1] == f"loaded {http_server.url('slow.html')}", clock.web()
    t_loaded = loads[0][0]
    assert t_loaded - t_a >= 2.2, "the page loaded before its picture came"
    # One interval (1 s) after the load, not after the item began.
    assert 0.7 <= t_b - t_loaded <= 2.0, (t_a, t_loaded, t_b)
    assert slow.requests >= 1


def test_unreachable_missing_and_empty_shortcuts_move_on_one_interval_later(xvfb, make_board):
    port = closed_port()
    board = web_board(make_board, xvfb, config(interval=1000), {
        "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE),
        "c-no-address.url": shortcut(None)}, start=False)
    board.write_file("a-refused.url", shortcut(f"http://127.0.0.1:{port}/page.html"))
    board.write_file("d-missing.url", shortcut(f"file://{board.start_dir}/not-there.html"))
    board.start()
    with EventClock(board) as clock:
        items = clock.wait_items(6, 60)
    names = [name for _, name in items]
    assert names[:5] == ["a-refused.url", "b.png", "c-no-address.url", "d-missing.url", "a-refused.url"]
    web = clock.web()
    texts = [text for _, text in web]
    assert f"navigate http://127.0.0.1:{port}/page.html" in texts
    assert any(t.startswith(f"failed http://127.0.0.1:{port}/page.html") for t in texts), texts
    assert any(t.startswith(f"failed file://{board.start_dir}/not-there.html") for t in texts), texts
    # Each web item moves on one interval after its load ended (failed, or about:blank loaded).
    for i in (0, 2, 3):
        gap = gap_after(web, items[i][0], items[i + 1][0])
        assert 0.7 <= gap <= 2.0, (names[i], gap)
    # The shortcut without an address shows about:blank: navigated to twice, loaded once.
    c_events = [text for t, text in web if items[2][0] <= t < items[3][0]]
    assert c_events[:2] == ["navigate about:blank", "navigate about:blank"], c_events
    assert "loaded about:blank" in c_events
    assert "tavorel: error:" not in board.stderr()


def test_a_page_behind_a_picture_stays_loaded_and_the_next_one_starts_blank(xvfb, make_board, http_server):
    harness.write_file(http_server.root_dir / "ticker.html",
                       "<html><body style='background:rgb(0,160,0)'><script>"
                       "setInterval(function () { fetch('/tick?' + Date.now()); }, 200);"
                       "</script></body></html>")
    board = web_board(make_board, xvfb, config(interval=4000), {
        "a.url": shortcut(http_server.url("ticker.html")),
        "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)})
    ticks = lambda: sum(1 for r in http_server.requests() if r.startswith("/tick"))
    with EventClock(board) as clock:
        clock.wait_items(2, 40)
        # The picture covers the window: the page is hidden ...
        harness.wait_for_screen(xvfb, lambda s: None if s.getpixel((640, 360)) == BLUE_PICTURE
                                else f"the picture is not on screen: {s.getpixel((640, 360))}")
        before = ticks()
        time.sleep(2.2)
        # ... but still loaded: its script goes on asking the server (hidden pages' timers are
        # slowed to once a second).
        assert ticks() >= before + 2, "the page behind the picture stopped running"
        items = clock.wait_items(3, 40)
    assert [n for _, n in items[:3]] == ["a.url", "b.png", "a.url"]
    again = [text for t, text in clock.web() if t >= items[2][0]]
    assert again[:2] == ["navigate about:blank", f"navigate {http_server.url('ticker.html')}"], again


# ----------------------------------------------------------------------------------------------
# Failures of the styling

def test_a_document_without_a_body_is_logged_and_shown_for_its_interval(xvfb, make_board):
    svg = ("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
           "<rect width='400' height='300' fill='rgb(0,160,0)'/></svg>")
    board = web_board(make_board, xvfb, config(interval=1000), {
        "ERROR.LOG": b"",
        "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)}, start=False)
    board.write_file("drawing.svg", svg)
    board.write_file("a.url", shortcut(f"file://{board.start_dir}/drawing.svg"))
    board.start()
    with EventClock(board) as clock:
        items = clock.wait_items(2, 40)
    error = "The page cannot be styled: document.body.style.borderStyle = 'none';"
    assert f"tavorel: error: {error}" in board.stderr()
    log = (board.start_dir / "ERROR.LOG").read_text()
    assert error in log and log.count("\n") == 1, log
    # Nobody waits at the board for a box: the show goes on one interval after the load.
    gap = gap_after(clock.web(), items[0][0], items[1][0])
    assert 0.7 <= gap <= 2.0, gap
    assert len(board.windows()) == 1, "a box appeared"
    assert board.is_running()


def test_a_server_that_accepts_and_never_answers_holds_the_show_only_until_the_schedule_tick(xvfb, make_board):
    # No load ends, so nothing of the page switches the slide timer on; the schedule check does,
    # every 10 s, and the show goes on one interval after it.
    import socket
    import threading
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    port = listener.getsockname()[1]
    held = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.2)
        while not stop.is_set():
            try:
                held.append(listener.accept()[0])
            except OSError:
                continue
    threading.Thread(target=accept, daemon=True).start()
    try:
        board = web_board(make_board, xvfb, config(interval=1000), {
            "a-silent.url": shortcut(f"http://127.0.0.1:{port}/page.html"),
            "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)})
        with EventClock(board) as clock:
            items = clock.wait_items(2, 60)
        assert [name for _, name in items[:2]] == ["a-silent.url", "b.png"]
        assert held, "the board never connected to the silent server"
        waited = items[1][0] - items[0][0]
        assert 1.0 <= waited <= 12.5, f"the show waited {waited:.1f} s on the silent page"
        texts = [text for _, text in clock.web()]
        assert not any(t.startswith(("loaded http", "failed http")) for t in texts), texts
        assert board.is_running()
        assert "tavorel: error:" not in board.stderr()
    finally:
        stop.set()
        for conn in held:
            conn.close()
        listener.close()


# ----------------------------------------------------------------------------------------------
# Months of pages

def renderers(board):
    found = []
    for p in engine_processes(board):
        try:
            if b"--type=renderer" in open(f"/proc/{p}/cmdline", "rb").read():
                found.append(p)
        except OSError:
            pass
    return found


def test_a_page_worn_by_many_loads_is_replaced_and_its_renderer_ends(xvfb, make_board, http_server):
    harness.write_file(http_server.root_dir / "green.html", coloured_page(GREEN))
    page = shortcut(http_server.url("green.html"))
    board = web_board(make_board, xvfb, config(interval=100), {"a.url": page, "b.url": page})
    wait_until(lambda: renderers(board) and "tavorel: web: loaded http" in board.stderr(), 60,
               what="a renderer showing the page")
    first = set(renderers(board))
    # Each item loads two documents (the blank page, then its own): 100 loads are 50 items.
    most = 0
    deadline = time.monotonic() + 180
    while "a fresh page replaces" not in board.stderr():
        assert time.monotonic() < deadline, "no page was replaced after many loads"
        most = max(most, len(renderers(board)))
        time.sleep(0.2)
    wait_until(lambda: not first & set(renderers(board)), 30, what="the old page's renderer ended")
    loaded = board.stderr().count("tavorel: web: loaded http")
    wait_until(lambda: board.stderr().count("tavorel: web: loaded http") >= loaded + 2, 30,
               what="the fresh page loading the show's page")
    box = harness.clip_box(board.wait_for_geometry(harness.Geometry(0, 0, WIDTH, HEIGHT)),
                           (WIDTH, HEIGHT))
    area = (box[2] - box[0]) * (box[3] - box[1])
    harness.wait_for_screen(
        xvfb, lambda shot: None if harness.count_pixels(shot.crop(box), is_green) == area
        else "the fresh page does not cover the window", timeout=30)
    assert most <= 3, f"{most} renderers at once before the first replacement"
    assert "tavorel: error:" not in board.stderr()


def test_after_its_page_loads_a_copy_hands_the_next_item_to_a_fresh_copy(xvfb, make_board, http_server):
    # The web engine keeps some memory of every page load for good; after a number of loads
    # (TAVOREL_WEB_LOADS_PER_COPY here) a fresh copy of the board goes on with the show.
    harness.write_file(http_server.root_dir / "green.html", coloured_page(GREEN))
    board = make_board(xvfb, config(interval=1500), files={
        "ERROR.LOG": b"",
        "a.url": shortcut(http_server.url("green.html")),
        "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE),
        "c.png": Image.new("RGB", (WIDTH, HEIGHT), (200, 0, 0))},
        env={**WEB_ENV, "TAVOREL_WEB_LOADS_PER_COPY": "1"})
    first = board.pid
    text = board.wait_for_stderr("a fresh copy goes on at position 1", timeout=60)
    assert re.search(r"tavorel: restart: the web view has ended \d+ page loads", text), text
    assert board.wait_exit() == 0, "the copy that handed its show over did not end"
    fresh = wait_until(lambda: [p for p in board.processes() if p != first] or None,
                       what="the fresh copy")
    # The fresh copy goes on with b.png: nothing of the show is skipped or shown twice.
    board.wait_for_stderr("the show goes on at position 1")

    def fresh_items():
        after = board.stderr().split("a fresh copy goes on at position 1", 1)[1]
        return re.findall(r"tavorel: item: \S+/(\w\.\w+)", after) or None

    items = wait_until(fresh_items, what="the fresh copy's first item")
    assert items[0] == "b.png", items
    harness.wait_for_screen(xvfb, lambda shot: None if shot.getpixel((640, 360)) == BLUE_PICTURE
                            else "the fresh copy does not show b.png", timeout=30)
    assert any(harness.pid_alive(p) for p in fresh)
    # Nothing failed: no line in ERROR.LOG.
    assert (board.start_dir / "ERROR.LOG").read_bytes() == b""
    assert "tavorel: error:" not in board.stderr()


# ----------------------------------------------------------------------------------------------
# What a writer of the folder can and cannot do

def folder_board(make_board, x, files, extra="", interval=1000, local=True, env=None, **kwargs):
    """A board showing <start>/show/; files(show) gives {relative path: content, or a Path to link
    to}. The start directory lies outside the folder; pages go into show/pages/, which is not
    listed among the items."""
    board = make_board(x, start=False, env={**WEB_ENV, **(env or {})}, **kwargs)
    show = board.start_dir / "show"
    show.mkdir()
    for name, content in files(show).items():
        if isinstance(content, Path):
            (show / name).parent.mkdir(parents=True, exist_ok=True)
            (show / name).symlink_to(content)
        else:
            harness.write_file(show / name, content)
    board.write_config(f"[MAIN]\nImagesFolder={show}/\nNextImageTimer={interval}\nNewFilesTimer=60000\n"
                       f"{LOCAL if local else ''}{extra}")
    board.show_dir = show
    return board.start()


def reporter(http_server, path):
    """A script that tells the test server it ran: a request for /<path>."""
    return f"<script>fetch('{http_server.url(path)}').catch(function () {{}});</script>"


def refused(board):
    return [line for line in board.stderr().splitlines() if line.startswith("tavorel: web: refused ")]


def test_only_the_web_and_the_folders_own_files_are_shown(xvfb, make_board, http_server, tmp_root):
    secret = tmp_root / "secret.html"
    secret.write_text("<html><body style='background:rgb(160,0,0)'>secret</body></html>")
    moved = tmp_root / "moved.html"
    moved.write_text("<html><body style='background:rgb(160,0,0)'>moved</body></html>")
    harness.write_file(http_server.root_dir / "source.html", "<p>source</p>")
    shortcuts = {
        "a-outside.url": f"file://{secret}",
        "b-link.url": None,  # a link inside the folder to the file outside it
        "c-source.url": f"view-source:{http_server.url('source.html')}",
        "d-path.url": str(secret),
        "e-data.url": "data:text/html," + reporter(http_server, "data-was-shown"),
        "f-script.url": f"javascript:fetch('{http_server.url('script-ran')}')",
        "g-inside.url": None,
        "h-moves.url": None,  # a folder page that sends itself to a file outside the folder
    }

    def files(show):
        out = {name: shortcut(url) for name, url in shortcuts.items() if url}
        out["b-link.url"] = shortcut(f"file://{show}/pages/link.html")
        out["pages/link.html"] = secret
        out["g-inside.url"] = shortcut(f"file://{show}/pages/inside.html")
        out["pages/inside.html"] = "<html><body style='background:rgb(0,160,0)'>inside</body></html>"
        out["h-moves.url"] = shortcut(f"file://{show}/pages/moves.html")
        out["pages/moves.html"] = f"<html><body><script>location = 'file://{moved}';</script></body></html>"
        return out

    board = folder_board(make_board, xvfb, files, interval=700)
    show = board.show_dir
    with EventClock(board) as clock:
        items = clock.wait_items(9, 90)
    names = [n for _, n in items]
    assert names[:9] == sorted(shortcuts) + ["a-outside.url"], names
    texts = [text for _, text in clock.web()]
    assert f"loaded file://{show}/pages/inside.html" in texts, texts
    assert not any(t.startswith("loaded") and ("secret" in t or "link.html" in t or "moved" in t)
                   for t in texts), texts
    assert not any(t.startswith(("loaded view-source:", "loaded data:", "loaded javascript:")) for t in texts)
    requests = http_server.requests()
    for never in ("/source.html", "/data-was-shown", "/script-ran"):
        assert never not in requests, requests
    lines = refused(board)
    for address in (f"file://{secret}", f"file://{show}/pages/link.html", "view-source:", "data:",
                    "javascript:", f"file://{moved}"):
        assert any(address in line for line in lines), (address, lines)
    # Each refused shortcut is a page that failed to load: the show moves on one interval later.
    web = clock.web()
    for i in range(8):
        gap = gap_after(web, items[i][0], items[i + 1][0])
        assert 0.4 <= gap <= 1.6, (names[i], gap)
    assert "tavorel: error:" not in board.stderr()


def test_a_folder_page_reads_its_own_files_and_no_others(xvfb, make_board, tmp_root):
    outside = tmp_root / "outside.png"
    outside.write_bytes(SlowResource.PNG_1x1)
    # Four bands, grey until each check has told: green for what may happen, red for what may not.
    bands = "".join(f"<div id='c{i}' style='height:180px;background:rgb(90,90,90)'></div>" for i in range(4))
    page = ("<html><body style='margin:0'>" + bands + "<script>"
            "function tell(i, ok) { document.getElementById('c' + i).style.background ="
            "  ok ? 'rgb(0,160,0)' : 'rgb(160,0,0)'; }"
            "var a = new Image(); a.onload = function () { tell(0, false); };"
            f"a.onerror = function () {{ tell(0, true); }}; a.src = 'file://{outside}';"
            "var b = new Image(); b.onload = function () { tell(1, true); };"
            "b.onerror = function () { tell(1, false); }; b.src = 'inside.png';"
            "fetch('file:///etc/hostname').then(function (r) { return r.text(); }).then("
            "  function () { tell(2, false); }, function () { tell(2, true); });"
            "fetch('notes.txt').then(function (r) { return r.text(); }).then("
            "  function (t) { tell(3, t.trim() === 'hello'); }, function () { tell(3, false); });"
            "</script></body></html>")
    folder_board(make_board, xvfb, lambda show: {
        "a.url": shortcut(f"file://{show}/pages/page.html"), "pages/page.html": page,
        "pages/inside.png": SlowResource.PNG_1x1, "pages/notes.txt": "hello"}, interval=4000)
    checks = ["a picture outside the folder is refused", "the folder's own picture shows",
              "a file outside the folder cannot be read", "the folder's own file is read"]

    def problems(shot):
        wrong = [f"{what}: {shot.getpixel((640, 90 + 180 * i))[:3]}" for i, what in enumerate(checks)
                 if not is_green(shot.getpixel((640, 90 + 180 * i)))]
        return "; ".join(wrong) or None

    harness.wait_for_screen(xvfb, problems, timeout=40)


def test_this_machines_own_addresses_are_reached_only_when_config_allows(xvfb, make_board, http_server):
    name = socket.gethostname()
    assert ipaddress_is_loopback(socket.gethostbyname(name)), f"{name} does not name this machine here"
    port = http_server.port

    def files(show):
        return {"a-loopback.url": shortcut(http_server.url("direct.html")),
                "b-name.url": shortcut(f"http://{name}:{port}/by-name.html"),
                "c-localhost.url": shortcut(f"http://localhost:{port}/localhost.html"),
                "d-mapped.url": shortcut(f"http://[::ffff:127.0.0.1]:{port}/mapped.html"),
                "e.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE)}

    board = folder_board(make_board, xvfb, files, interval=700, local=False)
    with EventClock(board) as clock:
        items = clock.wait_items(6, 60)
    assert [n for _, n in items[:6]] == ["a-loopback.url", "b-name.url", "c-localhost.url", "d-mapped.url",
                                         "e.png", "a-loopback.url"]
    assert http_server.requests() == [], "the board reached its own machine"
    lines = refused(board)
    for address in (f"127.0.0.1:{port}/direct.html", f"{name}:{port}/by-name.html",
                    f"localhost:{port}/localhost.html", "/mapped.html"):
        assert any(address in line for line in lines), (address, lines)
    web = clock.web()
    for i in range(4):
        gap = gap_after(web, items[i][0], items[i + 1][0])
        assert 0.4 <= gap <= 1.6, (items[i][1], gap)
    board.stop()

    # The owner's switch opens them again.
    allowed = folder_board(make_board, xvfb, files, interval=700, local=True, name="allowed")
    wanted = {"/direct.html", "/by-name.html", "/localhost.html", "/mapped.html"}
    wait_until(lambda: wanted <= set(http_server.requests()), 60,
               what=f"requests {wanted}; so far {http_server.requests()}")
    assert not refused(allowed)


def ipaddress_is_loopback(text):
    return ipaddress.ip_address(text).is_loopback


def test_a_page_whose_script_never_ends_gives_way_to_the_next_item(xvfb, make_board):
    frozen = "<html><body style='background:rgb(0,160,0)'><script>while (true) {}</script></body></html>"
    # Loads, then its script holds the renderer for good (while it scrolls).
    late = ("<html><body style='background:rgb(0,0,160)'><script>"
            "window.onload = function () { setTimeout(function () { while (true) {} }, 300); };"
            "</script></body></html>")

    def files(show):
        return {"a-frozen.url": shortcut(f"file://{show}/pages/frozen.html"), "pages/frozen.html": frozen,
                "b.png": Image.new("RGB", (WIDTH, HEIGHT), BLUE_PICTURE),
                "c-late.url": shortcut(f"file://{show}/pages/late.html"), "pages/late.html": late,
                "d.png": Image.new("RGB", (WIDTH, HEIGHT), (200, 0, 0))}

    board = folder_board(make_board, xvfb, files, extra="ScrollWebpage=1\n", interval=1000,
                         env={"TAVOREL_WEB_LOAD_SECONDS": "3"})
    with EventClock(board) as clock:
        items = clock.wait_items(7, 90)
    names = [n for _, n in items[:7]]
    assert names == ["a-frozen.url", "b.png", "c-late.url", "d.png", "a-frozen.url", "b.png", "c-late.url"], names
    # The load deadline (3 s) plus one interval (1 s), and no more than a little slack. (The
    # schedule check, every 10 s, may move the show on sooner.)
    for i in (0, 4):
        waited = items[i + 1][0] - items[i][0]
        assert waited <= 6.5, (i, waited)
    assert items[1][0] - items[0][0] >= 3.0
    assert "tavorel: web: gave up" in board.stderr()
    # The page held by its script after loading is replaced at the next web item's blank step.
    assert "a fresh page replaces one whose renderer does not answer" in board.stderr()
    for i in (1, 3, 5):
        waited = items[i + 1][0] - items[i][0]
        assert waited <= 2.5, (names[i], waited)
    # The renderers of the pages given up have ended with them: none is left spinning.
    wait_until(lambda: len(renderers(board)) <= 1, 20, what=f"at most one renderer: {renderers(board)}")
    assert "tavorel: error:" not in board.stderr()
