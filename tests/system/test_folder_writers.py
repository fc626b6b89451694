"""What a writer of the shown folder can and cannot do: files put there choose what is shown, from
the folder, and nothing more. Each test acts as such a writer and watches the board from outside:
the screen, ERROR.LOG, the board's processes and its journal (stderr)."""

import io
import os
import threading
import time

from PIL import Image

import harness
from harness import wait_until
from playlist_support import make_playlist_board, solid, wait_for_items

WIDTH, HEIGHT = 1280, 720
GREEN, BLUE, RED, MAGENTA = (0, 170, 0), (0, 0, 170), (200, 0, 0), (200, 0, 200)
FOLDER_SHOW = "[MAIN]\nNextImageTimer=400\nNewFilesTimer=300\n"


def log_lines(board):
    path = board.start_dir / "ERROR.LOG"
    return path.read_bytes().decode("utf-8", "replace").split("\r\n")[:-1] if path.exists() else []


def mostly(colour):
    def problems(shot):
        hits = harness.count_pixels(shot.resize((64, 36)), lambda p: all(abs(a - b) < 40 for a, b in zip(p, colour)))
        return None if hits > 64 * 36 // 2 else f"the screen is not mostly {colour}"
    return problems


def test_a_link_out_of_the_folder_and_a_caption_outside_it_are_not_shown(xvfb, make_board, tmp_root):
    secret = tmp_root / "elsewhere"
    secret.mkdir()
    harness.write_file(secret / "secret.png", solid((WIDTH, HEIGHT), MAGENTA))
    harness.write_file(secret / "secret.rtf", "SECRET TEXT")
    files = {"a.png": solid((WIDTH, HEIGHT), GREEN), "b.png": solid((WIDTH, HEIGHT), BLUE)}
    items = [{"FileName": "a.png", "AddRichText": "../../../elsewhere/secret.rtf", "duration": 300},
             {"FileName": "link.png", "duration": 300}, {"FileName": "b.png", "duration": 300}]
    board = make_playlist_board(make_board, xvfb, items, files, start_files={"ERROR.LOG": b""})
    (board.show_dir / "link.png").symlink_to(secret / "secret.png")
    shown = wait_for_items(board, 6)
    assert "link.png" not in shown, shown
    assert not [line for line in board.stderr().splitlines() if line.startswith("tavorel: caption: /")]
    # Never on screen, and nothing failed on the way.
    for _ in range(10):
        assert mostly(MAGENTA)(board.screenshot()) is not None
        time.sleep(0.1)
    assert log_lines(board) == []
    assert board.processes() == [board.pid]


def test_a_huge_caption_is_dropped_and_its_item_shown(xvfb, make_board):
    files = {"a.png": solid((WIDTH, HEIGHT), GREEN), "b.png": solid((WIDTH, HEIGHT), BLUE),
             "long.txt": ("A caption that never ends. " * 160000).encode()}  # about 4 MB
    items = [{"FileName": "a.png", "AddRichText": "long.txt", "duration": 500},
             {"FileName": "b.png", "duration": 500}]
    board = make_playlist_board(make_board, xvfb, items, files, start_files={"ERROR.LOG": b""},
                                env={"TAVOREL_WATCHDOG_SECONDS": "5"})
    shown = wait_for_items(board, 5)
    assert shown[:2] == ["a.png", "b.png"], shown
    lines = log_lines(board)
    assert len(lines) == 1 and "Caption dropped" in lines[0] and "long.txt" in lines[0], lines
    assert board.processes() == [board.pid], "no restart: not by a failure, not by the watchdog"


def test_a_playlist_of_ten_thousand_dead_sections_does_not_hold_the_board(xvfb, make_board):
    items = [{"FileName": "a.png", "StartDateTime": "1/1/2000", "EndDateTime": "1/2/2000"}] * 10000
    items += [{"FileName": "b.png", "duration": 400}]
    files = {"a.png": solid((64, 48), GREEN), "b.png": solid((64, 48), BLUE)}
    board = make_playlist_board(make_board, xvfb, items, files, start_files={"ERROR.LOG": b""},
                                env={"TAVOREL_WATCHDOG_SECONDS": "3"})
    shown = wait_for_items(board, 4)
    assert set(shown) == {"b.png"}, shown
    assert log_lines(board) == [], "the watchdog found the board stuck in the search"
    assert board.processes() == [board.pid]


def test_a_sparse_gigabyte_shortcut_is_a_broken_page_not_a_stall(xvfb, make_board):
    board = make_board(xvfb, FOLDER_SHOW, start=False,
                       files={"ERROR.LOG": b"", "a.png": solid((64, 48), GREEN), "c.png": solid((64, 48), BLUE)})
    with open(board.start_dir / "b.url", "wb") as f:
        f.write(b"[InternetShortcut]\r\nURL=about:blank\r\n")
        f.truncate(1 << 30)
    os.utime(board.start_dir / "b.url", (harness.SETTLED_MTIME, harness.SETTLED_MTIME))
    board.env["TAVOREL_SHARE_DEADLINE_MS"] = "1000"
    board.start()
    board.wait_for_stderr("is larger than 65536 bytes and is read as empty")
    wait_until(lambda: board.stderr().count("tavorel: item: ") >= 6 or None, what="the show going on")
    assert not [line for line in log_lines(board) if "stopped answering" in line], log_lines(board)


def test_a_name_with_line_breaks_makes_no_log_lines_of_its_own(xvfb, make_board):
    name = "bad\n2030-01-01,CLOSE.APP\r.jpg"
    board = make_board(xvfb, FOLDER_SHOW, files={"ERROR.LOG": b"", "a.png": solid((64, 48), GREEN),
                                                 name: b"\xff\xd8not a jpeg"})
    wait_until(lambda: len(log_lines(board)) >= 2 or None, what="the failure's two lines")
    lines = log_lines(board)
    assert lines[1].endswith("On Item: " + str(board.start_dir) + "/bad\\n2030-01-01,CLOSE.APP\\r.jpg"), lines
    assert not [line for line in lines if line.startswith("2030-01-01")], lines


def test_a_picture_that_declares_a_gigapixel_is_refused_before_its_memory_is_taken(xvfb, make_board):
    buf = io.BytesIO()
    Image.new("L", (16384, 16384), 0).save(buf, "PNG", optimize=False, compress_level=9)
    board = make_board(xvfb, FOLDER_SHOW, files={"ERROR.LOG": b"", "a.png": solid((64, 48), GREEN),
                                                 "b-huge.png": buf.getvalue(), "c.png": solid((64, 48), BLUE)})
    wait_until(lambda: len(log_lines(board)) >= 2 or None, what="the refusal")
    lines = log_lines(board)
    assert "16384 x 16384" in lines[0] and "MiB" in lines[0], lines
    assert lines[1].endswith("/b-huge.png"), lines


def test_a_picture_copied_in_slowly_is_shown_once_complete_without_failures(xvfb, make_board):
    buf = io.BytesIO()
    Image.effect_noise((1500, 1000), 64).convert("RGB").save(buf, "JPEG", quality=95)
    data = buf.getvalue()
    board = make_board(xvfb, FOLDER_SHOW, files={"ERROR.LOG": b"", "a.png": solid((64, 48), GREEN)})
    wait_until(lambda: board.stderr().count("tavorel: item: ") >= 2 or None, what="the show")

    def copy_slowly():
        with open(board.start_dir / "b.jpg", "wb") as f:
            for i in range(0, len(data), 8192):
                f.write(data[i:i + 8192])
                f.flush()
                time.sleep(0.06)

    copier = threading.Thread(target=copy_slowly)
    copier.start()
    copier.join(timeout=120)
    board.wait_for_stderr(f"tavorel: item: {board.start_dir}/b.jpg", timeout=60)
    assert log_lines(board) == []
    assert board.processes() == [board.pid]
