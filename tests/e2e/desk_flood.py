"""End-to-end: CANCEL under a flood of progress. The wipe's engine is the tests' fake engine,
which writes progress lines without pause; the program runs with the accessibility bridge
loaded, as for a screen reader. CANCEL must be found through the bus and obeyed at once: the
engine ends, and the panel says that the wipe was cancelled.

    desk_flood.py <program directory of the build> <the fake engine program>

Runs inside dbus-run-session on a display of its own (see tests/e2e/CMakeLists.txt). Prints how
long finding CANCEL, pressing it and the engine's end took.
"""
import os
import shutil
import sys
import tempfile
import time

import desk
import desk_e2e
from desk_e2e import check

# The engine must end within a second of CANCEL, and the window must answer the bus while the
# flood runs. Measured here: at most 50 ms to find CANCEL and 70 ms to the engine's end, in the
# sanitizer build beside eight busy processors; the program that froze under the flood took 18 s
# and 10 s. The limits leave room for a slower machine; the figures printed tell more.
FIND_LIMIT = 3.0
END_LIMIT = 1.0

FLOOD = (
    '# the wipe engine: ready, the command, then progress without pause until it is ended\n'
    'send "status":"ready"\n'
    'expect\n'
    'send "set_state":"pass","set_state_index":1,"status":"update"\n'
    'updates 1000000000 0 "lba":%n,"processedSectors":%n,"sectors":1,"status":"update"\n')


def engines(work, build, fake):
    """The program directory's cvwdrv: the real engine for the sector view (the first engine a
    task starts), the fake one for the wipe (the second)."""
    script = os.path.join(work, "flood.script")
    with open(script, "w") as f:
        f.write(FLOOD)
    wrapper = os.path.join(desk_e2e.program_folder(work), "cvwdrv")
    os.remove(wrapper)
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\n'
                'count="%s/engines"\n'
                'n=$(($(cat "$count" 2>/dev/null || echo 0) + 1))\n'
                'echo "$n" > "$count"\n'
                'if [ "$n" -eq 2 ]; then\n'
                '  CVW_FAKE_ENGINE_SCRIPT="%s" exec "%s" "$@"\n'
                'fi\n'
                'exec "%s" "$@"\n' % (work, script, fake, os.path.join(build, "cvwdrv")))
    os.chmod(wrapper, 0o755)
    return script


def alive(pid):
    return os.path.exists("/proc/%d" % pid)


def cancel_under_a_flood(build, fake, work):
    desk_e2e.program_directory(build, work)
    script = engines(work, build, fake)
    machine_file = desk_e2e.machine(work)
    app = desk_e2e.start(work, machine_file)
    try:
        top = app.wait_for("TopUI", 30)
        app.click(app.wait_for("drive-0", root=top))
        panel = app.wait_for("WipeUI", 30, root=top)
        message = app.wait_for("message", root=panel)
        app.press(app.wait_for("start", root=panel))
        desk.wait_until("the READY question", lambda: message.name.startswith("READY - Data"))
        continue_button = app.wait_for("start", root=panel)
        app.wait_sensitive(continue_button)
        app.press(continue_button)
        pids = script + ".pids"
        desk.wait_until("the flooding engine", lambda: os.path.exists(pids), 30)
        with open(pids) as f:
            pid = int(f.read().split()[0])
        desk.wait_until("progress shown", lambda: message.name.startswith("PASS 1"), 30)
        time.sleep(2.0)  # the flood runs
        check(alive(pid), "the flooding engine ended by itself")
        with open(script + ".1.in", "rb") as f:
            check(f.read().startswith(b'"command":"wipe"'), "the fake engine got no wipe")

        began = time.monotonic()
        cancel = app.wait_for("stop", FIND_LIMIT, root=panel)
        found = time.monotonic()
        app.press(cancel)
        pressed = time.monotonic()
        desk.wait_until("the engine's end", lambda: not alive(pid), END_LIMIT, 0.005)
        ended = time.monotonic()
        print("finding CANCEL through the bus: %.0f ms; pressing it: %.0f ms; "
              "CANCEL to the engine's end: %.0f ms" % (
                  (found - began) * 1000, (pressed - found) * 1000, (ended - found) * 1000))
        desk.wait_until("the cancelled wipe in the status",
                        lambda: message.name.startswith("CANCELLED - "), 10)
        desk_e2e.quit_with(app, "desktop", confirm=True)
        code = app.wait_exit()
    finally:
        app.kill()
    check(code == 0, "exit code %d, not 0" % code)
    desk_e2e.images_untouched(work)


def main():
    build = os.path.abspath(sys.argv[1])
    fake = os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="cvw-flood-")
    try:
        cancel_under_a_flood(build, fake, work)
        print("ok   cancel_under_a_flood")
        return 0
    except Exception as failure:
        print("FAIL cancel_under_a_flood: %s: %s" % (type(failure).__name__, failure))
        for name in ("debug.log", "errors.txt"):
            try:
                with open(os.path.join(work, name), errors="replace") as log:
                    lines = log.read().splitlines()
                print("  the last lines of %s:\n    %s" % (name, "\n    ".join(lines[-25:])))
            except OSError:
                pass
        return 1
    finally:
        if not os.environ.get("CVW_E2E_KEEP"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
