"""DisplayOff: outside the timetable's hours the board switches its display off, and on again
before the show resumes. Seen from outside on a headless sway, whose outputs report their power
state (`swaymsg -t get_outputs`: "dpms" in sway 1.7, "power" from 1.8 on), and on compositors and
X servers that lack a way (one line, the blank screen as before).

The timetable comes from config.ini as in test_schedule.py: an overnight window (on at the last
minute, off at the first) closes every day, the whole-day window opens it, so nothing depends on
the time the test runs, except the day's last minute, which the test steps over.
"""

import datetime
import time

import pytest
from PIL import Image

import harness
from harness import wait_until
from test_wayland import area_problems, output_of, wait_for_output

RED = (255, 0, 0)
GREEN = (0, 255, 0)
TICK = 10.0
# The first tick with DisplayOff asks the compositor for its globals, the next switches, the one
# after reads back: three ticks and room for a loaded machine.
WITHIN_TICKS = 3 * TICK + 10
DAYS = ("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")
CLOSED = "".join(f"{d}On=11:59pm\n{d}Off=12:00am\n" for d in DAYS)
OPEN = "".join(f"{d}On=12:00am\n{d}Off=11:59pm\n" for d in DAYS)


def config(days, display_off=1, text="Closed"):
    return ("[MAIN]\nNextImageTimer=500\nNewFilesTimer=60000\n"
            f"[SCHEDULE]\nEnableSchedule=1\nDisplayOff={display_off}\nOffScheduleText={text}\n{days}")


def clear_of_the_last_minute():
    # The whole-day window ends at 23:59:00; past it the board is off whatever the test wants.
    now = datetime.datetime.now(datetime.timezone.utc)
    if now.hour == 23 and now.minute >= 58:
        time.sleep((60 - now.minute) * 60 - now.second + 1)


def power(sway, output):
    state = next(o for o in sway.msg("get_outputs") if o["name"] == output)
    return state["power"] if "power" in state else state["dpms"]


def wait_for_power(sway, output, wanted, timeout=WITHIN_TICKS):
    wait_until(lambda: power(sway, output) == wanted, timeout,
               what=f"{output} switched {'on' if wanted else 'off'}")


def can_power_off(sway, output):
    """Whether this sway can switch a headless output off at all: sway 1.7 with wlroots 0.15
    (Debian 12) cannot ("Unsupported output state fields" in its log), later ones can."""
    sway.command(f"output {output} dpms off")
    able = not power(sway, output)
    sway.command(f"output {output} dpms on")
    wait_until(lambda: power(sway, output), 5, what=f"{output} back on")
    return able


def test_the_display_goes_off_outside_the_hours_and_comes_back_with_the_show(sway, make_board):
    clear_of_the_last_minute()
    # The switch off: the blank screen as before, and the outputs left on.
    board = make_board(sway, config(CLOSED, display_off=0), files={"ERROR.LOG": b"", "a.png": Image.new("RGB", (64, 48), RED)})
    output = output_of(board)
    other = next(name for name in harness.Sway.OUTPUTS if name != output)
    able = can_power_off(sway, other)
    board.wait_for_stderr("tavorel: schedule: off: Closed", timeout=2 * TICK + 5)
    time.sleep(2 * TICK + 1)
    assert power(sway, output) and power(sway, other)
    assert "tavorel: power: display" not in board.stderr()
    refusals = sway.log.read_text().count(f"Failed to commit output {output}")

    board.write_config(config(CLOSED))
    if able:
        # The switch on: the board's output goes off, and only that one.
        wait_for_power(sway, output, False)
        assert power(sway, other)
        board.wait_for_stderr("tavorel: power: display off through the compositor's output power")
        # Somebody switches it on at night: the next ticks read the state back and put it right.
        sway.command(f"output {output} dpms on")
        assert power(sway, output)
        wait_for_power(sway, output, False, timeout=2 * TICK + 5)
    else:
        # The board asks (sway tries and fails to commit the output), reads the state back, and
        # says once, on stderr and in ERROR.LOG, that the display stayed on; the blank screen stays.
        line = ("The display could not be switched off through the compositor's output power: "
                "the compositor did not switch the output off; it still reports it on")
        board.wait_for_stderr(line, timeout=WITHIN_TICKS)
        assert sway.log.read_text().count(f"Failed to commit output {output}") > refusals
        time.sleep(2 * TICK + 1)
        assert board.stderr().count(f"tavorel: error: {line}") == 1
        assert (board.start_dir / "ERROR.LOG").read_text().count(line) == 1
        assert power(sway, output)
        assert "tavorel: power: display off" not in board.stderr()

    # The hours begin: the output is on, the picture back on it, and the way works again.
    board.write_config(config(OPEN))
    wait_for_power(sway, output, True, timeout=2 * TICK + 5)
    board.wait_for_stderr("tavorel: schedule: on", timeout=2 * TICK + 5)
    g = harness.Sway.OUTPUTS[output]
    centre = ((g.width - 64) // 2, (g.height - 48) // 2)
    wait_for_output(sway, output, area_problems((*centre, centre[0] + 64, centre[1] + 48), RED))
    board.wait_for_stderr("tavorel: power: display on through the compositor's output power")
    assert power(sway, other)
    assert board.is_running()


def test_switching_the_key_off_at_night_brings_the_display_back(sway, make_board):
    board = make_board(sway, config(CLOSED), files={"a.png": Image.new("RGB", (64, 48), RED)})
    output = output_of(board)
    if not can_power_off(sway, next(name for name in harness.Sway.OUTPUTS if name != output)):
        pytest.skip("this sway cannot switch a headless output off (the unit tests cover the rest)")
    wait_for_power(sway, output, False)
    # Off-hours all the same, but the display is no longer the timetable's to switch.
    board.write_config(config(CLOSED, display_off=0))
    wait_for_power(sway, output, True, timeout=2 * TICK + 5)
    time.sleep(TICK + 1)
    assert power(sway, output)
    assert board.is_running()


def test_a_compositor_without_output_power_gets_one_line_and_the_blank_screen(tmp_root, make_board):
    with harness.Weston(tmp_root) as weston:
        board = make_board(weston, config(CLOSED), files={"ERROR.LOG": b"", "a.png": Image.new("RGB", (64, 48), RED)})
        board.wait_for_stderr("tavorel: schedule: off: Closed", timeout=2 * TICK + 5)
        board.wait_for_stderr("output power control", timeout=2 * TICK + 5)
        # Two ticks more: the line stays one.
        time.sleep(2 * TICK + 1)
        lines = [l for l in board.stderr().splitlines() if "output power" in l]
        assert lines == ["tavorel: error: the compositor offers no output power control "
                         "(zwlr_output_power_manager_v1); DisplayOff cannot switch the display off "
                         "through it"], lines
        none = "DisplayOff: no way of switching the display off works on this machine; the board only blanks it"
        assert board.stderr().count(f"tavorel: error: {none}") == 1
        log = (board.start_dir / "ERROR.LOG").read_text()
        assert log.count(none) == 1, log
        assert board.is_running()


def test_an_x_server_without_dpms_gets_one_line_and_the_blank_screen(xvfb, make_board):
    board = make_board(xvfb, config(CLOSED), files={"a.png": Image.new("RGB", (64, 48), GREEN)})
    box = harness.clip_box(board.geometry(), (1280, 720))

    def blank_with_text(shot):
        if harness.count_pixels(shot, lambda p: p[1] > 200 and p[0] < 60 and p[2] < 60, box):
            return "the picture is still on screen"
        return None if harness.red_bbox(shot, box) else "no off-hours text"

    harness.wait_for_screen(xvfb, blank_with_text, 2 * TICK + 5)
    board.wait_for_stderr("DPMS", timeout=TICK)
    # Two ticks more: the line stays one.
    time.sleep(2 * TICK + 1)
    lines = [l for l in board.stderr().splitlines() if "DPMS" in l]
    assert lines == ["tavorel: error: the X server has no DPMS extension (or the monitor no DPMS); "
                     "DisplayOff cannot switch the display off through X"], lines
    assert board.is_running()
