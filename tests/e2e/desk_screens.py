"""The real wipedesk on a screen of the size its display has, in English and in German: the main
window with the task of a 16 TB disk, then with four tasks, lies wholly on the screen; a picture
of it each time goes to the screenshot folder, for people to look at.

    desk_screens.py <program directory of the build> <screenshot folder> [--panel]

Runs inside dbus-run-session on a display of its own (see tests/e2e/CMakeLists.txt). Without
--panel there is no window manager and the work area is the whole screen. With --panel a real
window manager (openbox) and a panel (tint2, at the foot of the screen) run, as on a laptop's
desktop: the window then lies inside the work area that they leave, a task just opened shows
its drive with the wipe panel's status, buttons and the wipe's whole setting (its area, method
and verify setting) without scrolling, the wheel over its settings scrolls the task area and
changes none of them, and a wipe armed by START shows its drive beside CONTINUE and CANCEL with
what the wipe will do. There, too, the operator's hand is
tried as xdotool gives it: a double click on START, a mnemonic and an assistive tool's action in
the second after it, and two Returns only arm the wipe; a click after that second starts it.
Whatever scrolls an armed task (three notches of the wheel over its status line, the mnemonic of
"ignore write errors", Page Down), CONTINUE never shows without the status line above it naming
the drive, with one task and with four; CONTINUE pressed by its mnemonic and Return half a second
later pause the wipe, never cancel it. Runs of clicks on START's spot (three 600 ms apart, four
400 ms apart), in a task just opened and after a CANCEL, only arm the wipe, and after a CANCEL
START lies where it lies in a task just opened. A click on the window's background leaves the
window where it is, and a drag there moves it; the READY questions of drives alike but for their
device (twin sticks without a serial, images whose names differ in their middle) differ (these
two checks in one language on each laptop screen, the other language on the other); the
question of "Wipe all drives" over drives whose serials have 200 characters stays in the work
area with its buttons; a click on a drive's icon, the pointer left at rest, shows the drive's
task and no drive's tooltip; and after a disk goes and the numbers of the others move, each icon
opens its own disk's task.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import desk
import desk_e2e
import pyatspi

# Disks as an office has them, the first of 16 TB with two volumes of long names, each with the
# device that the system names it by.
MACHINE = (
    '"drives": ['
    '{"number": 0, "size": 16000900661248, "vendor": "Seagate ", "product": "ST16000NM001G-2KK103",'
    ' "serial": "ZL2B9Q4K", "bus": "SATA", "system name": "/dev/sda"},'
    '{"number": 1, "size": 1000204886016, "vendor": "WDC ", "product": "WD10EZEX-08WN4A0",'
    ' "serial": "WD-WCC6Y4NLSV12", "bus": "SATA", "system name": "/dev/sdb"},'
    '{"number": 2, "size": 250059350016, "vendor": "Samsung ", "product": "SSD 870 EVO 250GB",'
    ' "serial": "S6PENL0T512345A", "bus": "SATA", "system name": "/dev/sdc"},'
    '{"number": 3, "size": 15504900096, "vendor": "Kingston", "product": "DataTraveler 3.0",'
    ' "serial": "E0D55EA573D1F3B0A8A5", "removable": true, "bus": "USB",'
    ' "system name": "/dev/sdd"}],'
    '"volumes": ['
    '{"disk": 0, "offset": 1048576, "length": 12000000000000, "file system": "NTFS",'
    ' "label": "Archive of the year 2023", "letters": "E"},'
    '{"disk": 0, "offset": 12000001048576, "length": 4000000000000, "file system": "NTFS",'
    ' "label": "Backups of the workstations", "letters": "F"},'
    '{"disk": 1, "offset": 1048576, "length": 600000000000, "file system": "NTFS",'
    ' "label": "Data", "letters": "D"}]')

LANGUAGES = {"en": {"LC_ALL": "C.UTF-8"},
             "de": {"LC_ALL": "de_DE.UTF-8", "LANGUAGE": "de"}}

# What the operator sees of a task just opened, by accessible id: the drive it is for (its icon
# with its size, its model and serial), the wipe's status line, START and CLOSE, and the wipe's
# whole setting: its area, its method and whether it verifies.
OPENED_CONTROLS = ("DriveIconUI", "model", "serial", "message", "start", "stop", "wipeArea",
                   "wipeStart", "wipeFinish", "operationMode", "verify")

# What the operator sees of the shown task once a wipe is armed: the drive it will wipe (its
# icon with its size, its model and serial), the READY question, CONTINUE and CANCEL, and what
# the wipe will do (its area with the first and last sector, its method, whether it verifies).
ARMED_CONTROLS = ("DriveIconUI", "model", "serial", "message", "start", "stop", "wipeArea",
                  "wipeStart", "wipeFinish", "operationMode", "verify")

# The READY question of an armed wipe, as it begins in each language.
READY = {"en": "READY - Data", "de": "BEREIT - Die Daten"}

# Skipped (ctest's SKIP_RETURN_CODE): the desktop of --panel is not installed.
SKIPPED = 77


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True,
                         text=True, timeout=10).stdout.split()
    return int(out[0]), int(out[1])


def has_german():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    return "de_de.utf8" in out.split()


def settled_extents(app):
    """The main window's extents once they stay the same for a fifth of a second: the window
    takes its new size a moment after a task opens."""
    window = app.find("MainWindow")
    last = [None]

    def same():
        now = app.extents(window)
        settled, last[0] = now == last[0], now
        return now if settled else None
    return desk.wait_until("the window's size", same, 10, 0.2)


def work_area():
    """The part of the screen that the window manager leaves to windows (_NET_WORKAREA of the
    current desktop), as x, y, width, height; None when no window manager announces one."""
    out = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], capture_output=True, text=True,
                         timeout=10).stdout
    if "=" not in out:
        return None
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    return tuple(values[:4]) if len(values) >= 4 else None


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def on_screen(app, area):
    """The main window lies wholly in the area (the screen, or the work area)."""
    extents = settled_extents(app)
    desk_e2e.check(inside(extents, area), "the window at %d,%d of %dx%d leaves the area %s"
                   % (extents + (area,)))


def shown_with_id(top, ident):
    """The shown nodes of that id under top, in order."""
    return [n for n in desk._descendants(top) if n.accessibleId == ident]


def shown_wipe_panel(app, top):
    return desk.wait_until("the shown wipe panel",
                           lambda: next(iter(shown_with_id(top, "WipeUI")), None))


def shown_task(top):
    """The task whose panels are shown (the hidden ones are listed, but not shown)."""
    return desk.wait_until("the shown task", lambda: next(
        (n for n in shown_with_id(top, "VWTask") if desk._showing(n)), None))


def in_view(app, top, root, area, idents):
    """Each node of those ids under root is shown (a scrolled area reports what it hides as
    not showing) and lies inside the task area and the work area."""
    tasks = app.extents(app.wait_for("tasksScroller", root=top))
    for ident in idents:
        node = app.find(ident, root=root)
        desk_e2e.check(node is not None, ident + " is not shown")
        extents = app.extents(node)
        desk_e2e.check(inside(extents, tasks) and inside(extents, area),
                       "%s at %s lies outside the task area %s or the work area %s"
                       % (ident, extents, tasks, area))


def opened_in_view(app, top, area):
    """The shown task shows the drive it is for with the wipe's status, buttons and whole
    setting (says where the method and the verify setting end against the task area and the work
    area); returns its wipe panel."""
    task = shown_task(top)
    tasks = app.extents(app.wait_for("tasksScroller", root=top))
    feet = []
    for ident in ("operationMode", "verify"):
        node = app.find(ident, root=task)
        feet.append("out of view" if node is None else "at %d..%d" % (
            app.extents(node)[1], app.extents(node)[1] + app.extents(node)[3]))
    print("a task just opened: the method %s, the verify setting %s; the task area ends at %d, "
          "the work area at %d" % (feet[0], feet[1], tasks[1] + tasks[3], area[1] + area[3]))
    in_view(app, top, task, area, OPENED_CONTROLS)
    return shown_wipe_panel(app, top)


def armed_in_view(app, top, area, language, picture_path):
    """START on the shown task arms its wipe: the drive and what the wipe will do are in view
    with the READY question, CONTINUE and CANCEL; a picture of it, then CANCEL."""
    panel = shown_wipe_panel(app, top)
    message = app.find("message", root=panel)
    app.press(app.find("start", root=panel))
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    settled_extents(app)
    in_view(app, top, shown_task(top), area, ARMED_CONTROLS)
    picture(app, picture_path, True)
    app.press(app.find("stop", root=panel))
    desk.wait_until("the panel ready again",
                    lambda: not message.name.startswith(READY[language]))


def xdotool(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True, timeout=10)


def mnemonic_of(app, node):
    """The key that node's mnemonic is, as xdotool names it ("alt+i"), from its key binding
    ("<Alt>i")."""
    binding = node.queryAction().getKeyBinding(0).split(";")[0]
    desk_e2e.check(binding.startswith("<Alt>"), "no mnemonic: %r" % binding)
    return "alt+" + binding[len("<Alt>"):].lower()


def never_wipes(first, labels, seconds):
    """For that long the wipe never starts: the first button of its panel keeps one of its
    labels (START, CONTINUE) and never turns PAUSE."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desk_e2e.check(first.name in labels, "the wipe started: the button reads " + first.name)
        time.sleep(0.02)


def consent_on_purpose(app, top, area, language, picture_path):
    """The operator's hand as xdotool gives it, on the shown task. A double click on START, its
    clicks 300 ms apart (slower than the desktop's double-click), only arms the wipe: for a
    second after the READY question CONTINUE is greyed and takes neither the second click nor
    its mnemonic nor an assistive tool's action, and the keyboard's focus is on CANCEL; the
    drive and what the wipe will do are in view (a picture of it, the pointer resting on
    CONTINUE). A click after that second, the pointer where it rested, starts the wipe; CANCEL
    stops it. Armed again, the focus carried down the panel by Tab and back to CONTINUE brings
    the drive back into view. Two Returns on START 400 ms apart arm the wipe and fall on
    CANCEL."""
    task = shown_task(top)
    panel = app.find("WipeUI", root=task)
    message = app.find("message", root=panel)
    first = app.find("start", root=panel)
    start = first.name
    x, y, w, h = app.placed(first)
    xdotool("mousemove", x + w // 2, y + h // 2)
    # The first click arms the wipe: the second comes 300 ms after it.
    clicked = time.monotonic()
    xdotool("click", "--repeat", 2, "--delay", 300, 1)
    labels = (start, desk.wait_until("START armed", lambda: first.name != start and first.name))
    desk_e2e.check(message.name.startswith(READY[language]),
                   "the double click started the wipe: %s, %r" % (first.name, message.name))
    # Well inside the second, or not at all: a press that a slow run sent after it would wipe.
    pressed = time.monotonic() - clicked
    if pressed < 0.8:
        xdotool("key", mnemonic_of(app, first))
        app.press(first)
        pressed = time.monotonic() - clicked
    else:
        print("no mnemonic and no action: %.2f s passed before they could be sent" % pressed)
    desk_e2e.check(not app.sensitive(first), "CONTINUE takes presses at once")
    # The bus may tell of the focus a moment late (of a control that had it before the arming).
    cancel = app.find("stop", root=panel)
    desk.wait_until("the focus on CANCEL", lambda: app.focused(cancel), 5)
    in_view(app, top, task, area, ARMED_CONTROLS)
    # The task area has moved to show the drive: the pointer goes onto CONTINUE, and rests there.
    app.point_at(first)
    desk.screenshot(picture_path)
    never_wipes(first, labels, 0.3)
    desk_e2e.check(message.name.startswith(READY[language]),
                   "the question went: " + message.name)
    app.wait_sensitive(first)
    refused = time.monotonic() - clicked
    print("CONTINUE took presses again %.2f s after the click that armed the wipe (its second "
          "click 0.30 s after it, its mnemonic and an action %.2f s after it)" % (refused, pressed))
    desk_e2e.check(refused >= 1.0, "CONTINUE took presses %.2f s after the arming" % refused)

    # A click where the pointer rested meanwhile starts the wipe.
    xdotool("click", 1)
    desk.wait_until("the wipe running", lambda: first.name not in labels)
    app.press(app.find("stop", root=panel))
    desk.wait_until("the wipe cancelled", lambda: first.name == start)

    app.press(first)
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    app.wait_sensitive(first)
    app.point_at(app.wait_for("label", root=top))
    # One key at a time, each once the program has moved the focus.
    for keys, target in (("Tab", "ignoreWriteErrors"), ("shift+Tab", "start")):
        for _ in range(12):
            before = app.focus_in(panel)
            if before is not None and before.accessibleId == target:
                break
            xdotool("key", keys)
            desk.wait_until("the focus moved on", lambda: app.focus_in(panel) not in (None, before))
        else:
            raise desk.Timeout(keys + " never reached " + target)
    settled_extents(app)
    in_view(app, top, task, area, ARMED_CONTROLS)
    app.press(app.find("stop", root=panel))

    cancel = app.find("stop", root=panel)
    desk.wait_until("the panel ready again", lambda: not message.name.startswith(READY[language])
                    and app.focused(cancel))
    xdotool("key", "shift+Tab")
    desk.wait_until("the focus on START", lambda: app.focused(first))
    xdotool("key", "Return", "sleep", 0.4, "key", "Return")
    never_wipes(first, labels, 1.5)
    desk_e2e.check(not message.name.startswith(READY[language]),
                   "the second Return did not fall on CANCEL: " + message.name)


# An impatient operator's runs of clicks: the seconds after the first at which each comes.
CLICK_RUNS = ((0, 0.6, 1.2), (0, 0.4, 0.8, 1.2))


def click_run(spot, run):
    """Clicks of mouse button 1 at spot, each at its time of run after the first."""
    xdotool("mousemove", *spot)
    began = time.monotonic()
    for at in run:
        time.sleep(max(0.0, began + at - time.monotonic()))
        xdotool("click", 1)


def middle(app, node):
    x, y, w, h = app.placed(node)
    return x + w // 2, y + h // 2


def show_range(app, task, shown):
    """The sector view's range of the task shown or hidden by its toggle."""
    toggle = app.find("toggle", root=app.find("ViewUI", root=task))

    def checked():
        return toggle.getState().contains(pyatspi.STATE_CHECKED)
    if checked() != shown:
        app.press(toggle)
        desk.wait_until("the range " + ("shown" if shown else "hidden"),
                        lambda: checked() == shown)


def reopened(app, top):
    """The shown task closed by CLOSE and opened again by its icon (drive-0's): a task just
    opened."""
    panel = shown_wipe_panel(app, top)
    # A while after the CANCEL before it: CLOSE takes no press of a quick run begun on CANCEL.
    time.sleep(0.5)
    app.press(app.find("stop", root=panel))
    desk.wait_until("the task closed", lambda: not any(
        desk._showing(n) for n in shown_with_id(top, "VWTask")))
    settled_extents(app)
    app.click(app.wait_for("drive-0", root=top))
    return shown_task(top)


def armed_and_cancelled(app, panel, language):
    first = app.find("start", root=panel)
    message = app.find("message", root=panel)
    start = first.name
    app.press(first)
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    app.press(app.find("stop", root=panel))
    desk.wait_until("the panel ready again", lambda: first.name == start)


def click_runs_only_arm(app, top, area, language, picture_path):
    """After a CANCEL the task is laid out as one just opened: START lies where it lies then,
    and CONTINUE, once armed, elsewhere. With the sector view's range hidden START lies where
    CONTINUE will: there runs of clicks on START's spot (three 600 ms apart, four 400 ms apart),
    in a task just opened and after a CANCEL, arm the wipe and none starts it (the first button
    never turns PAUSE); CONTINUE, clicked where the pointer rests once it takes presses again,
    starts it, and CANCEL stops it. A picture of the screen after a run that followed a CANCEL.
    Prints how many runs started a wipe. The range is shown again at the end."""
    task = reopened(app, top)
    show_range(app, task, True)
    panel = shown_wipe_panel(app, top)
    first = app.find("start", root=panel)
    settled_extents(app)
    opened = middle(app, first)
    armed_and_cancelled(app, panel, language)
    settled_extents(app)
    desk_e2e.check(middle(app, first) == opened, "after a CANCEL START lies at %s, in a task "
                   "just opened at %s" % (middle(app, first), opened))

    started, runs = [], 0
    show_range(app, task, False)
    for run in CLICK_RUNS:
        for cancelled in (False, True):
            row = "%s, the range hidden, clicks %d ms apart" % (
                "after a CANCEL" if cancelled else "a task just opened", run[1] * 1000)
            task = reopened(app, top) if not cancelled else shown_task(top)
            panel = shown_wipe_panel(app, top)
            message = app.find("message", root=panel)
            first = app.find("start", root=panel)
            start = first.name
            if cancelled:
                armed_and_cancelled(app, panel, language)
            settled_extents(app)
            click_run(middle(app, first), run)
            runs += 1
            labels = (start, desk.wait_until("START armed",
                                             lambda: first.name != start and first.name))
            deadline = time.monotonic() + 0.5
            while first.name in labels and time.monotonic() < deadline:
                time.sleep(0.02)
            if first.name not in labels:
                started.append(row)
                print("%s: the run started the wipe" % row)
            else:
                desk_e2e.check(message.name.startswith(READY[language]),
                               "%s: the question went: %r" % (row, message.name))
                if cancelled and run is CLICK_RUNS[0]:
                    desk.screenshot(picture_path)
                app.wait_sensitive(first)
                time.sleep(0.3)
                xdotool("click", 1)
                desk.wait_until("the wipe running", lambda: first.name not in labels)
            app.press(app.find("stop", root=panel))
            desk.wait_until("the wipe cancelled", lambda: first.name == start)
    show_range(app, shown_task(top), True)
    print("click runs on START's spot: %d of %d started a wipe" % (len(started), runs))
    desk_e2e.check(not started, "runs of clicks started the wipe: " + "; ".join(started))


def overlaps(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x < ox + ow and y < oy + oh and x + w > ox and y + h > oy


def drive_named_beside_continue(app, top, task, area, drive, way):
    """Where a part of CONTINUE shows in the task area, the status line above it shows whole in
    the task area and the work area, naming the drive (each of the texts of `drive`). Says
    where the header, the status line and CONTINUE lie after `way`."""
    tasks = app.extents(app.wait_for("tasksScroller", root=top))
    panel = app.find("WipeUI", root=task)
    start = app.find("start", root=panel)
    model = app.find("model", root=task)
    message = app.find("message", root=panel)

    def top_of(node):
        return "out of view" if node is None else "at %d" % (app.extents(node)[1] - tasks[1])
    print("after %s: the model %s, the status line %s, CONTINUE %s in a task area %d high"
          % (way, top_of(model), top_of(message), top_of(start), tasks[3]))
    if start is None or not overlaps(app.extents(start), tasks):
        return
    desk_e2e.check(message is not None and inside(app.extents(message), tasks)
                   and inside(app.extents(message), area),
                   "after %s CONTINUE shows without the status line" % way)
    for text in drive:
        desk_e2e.check(text in message.name, "after %s the status line does not name %s: %r"
                       % (way, text, message.name))


def consent_names_the_drive(app, top, area, language, name, drive, every_way):
    """Armed, the shown task keeps its drive named beside CONTINUE, whatever scrolls the task
    area: three notches of the wheel over the status line, and with `every_way` the mnemonic of
    "ignore write errors" (which moves the focus down the panel) and Page Down; a picture after
    each. With `every_way` CONTINUE is then pressed by its mnemonic, and Return a moment later,
    a hurried operator's second press, pauses the wipe and does not cancel it."""
    task = shown_task(top)
    panel = app.find("WipeUI", root=task)
    message = app.find("message", root=panel)
    first = app.find("start", root=panel)
    start = first.name
    app.press(first)
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    settled_extents(app)
    drive_named_beside_continue(app, top, task, area, drive, "arming")

    x, y, w, h = app.extents(message)
    xdotool("mousemove", x + w // 4, y + h // 2, "click", "--repeat", 3, "--delay", 80, 5)
    # The pointer away, whose tooltips would cover the task.
    pyatspi.Registry.generateMouseEvent(0, 0, "abs")
    time.sleep(0.4)
    drive_named_beside_continue(app, top, task, area, drive, "three notches of the wheel")
    desk.screenshot(name + "armed-wheel-" + language + ".png")
    if every_way:
        ignore = app.find("ignoreWriteErrors", root=panel)
        if ignore is None:  # scrolled out of view
            ignore = app.wait_for("ignoreWriteErrors", root=panel)
        key = mnemonic_of(app, ignore)
        xdotool("key", key)
        desk.wait_until("the focus on ignore write errors", lambda: app.focused(ignore))
        time.sleep(0.3)
        drive_named_beside_continue(app, top, task, area, drive, key)
        desk.screenshot(name + "armed-mnemonic-" + language + ".png")
        xdotool("key", key)  # and the box as it was
        xdotool("key", "Page_Down")
        time.sleep(0.3)
        drive_named_beside_continue(app, top, task, area, drive, "Page Down")
        desk.screenshot(name + "armed-page-down-" + language + ".png")

        # CONTINUE by its mnemonic, then Return half a second later: the wipe pauses.
        first = app.wait_for("start", root=panel)
        app.wait_sensitive(first)
        continue_label = first.name
        xdotool("key", mnemonic_of(app, first), "sleep", 0.5, "key", "Return")
        # The status line of a paused wipe ends with "(PAUSED)" in its language; a cancelled
        # one says so and the first button reads START again.
        desk.wait_until("the wipe paused or cancelled", lambda: first.name == start
                        or message.name.endswith(")"), 30)
        desk_e2e.check(first.name != start, "Return after CONTINUE cancelled the wipe: %r"
                       % message.name)
        desk_e2e.check(app.focused(first), "the focus is not on the first button")
        desk.screenshot(name + "paused-by-return-" + language + ".png")
    app.press(app.find("stop", root=panel))
    desk.wait_until("the panel ready again", lambda: first.name == start)


def wheel(app, node, button):
    """Two notches of the wheel (button 4 up, 5 down) over the middle of node."""
    x, y, w, h = app.placed(node)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
                    "click", "--repeat", "2", "--delay", "50", str(button)], check=True,
                   timeout=10)


def wheel_changes_nothing(app, panel):
    """The wheel over the area and over the sectors per transfer scrolls the task area (START
    moves) and leaves both as they were."""
    area = app.find("wipeArea", root=panel)
    start = app.find("start", root=panel)
    chosen = area.name

    def scrolled_over(node, button):
        before = app.extents(start)[1]
        wheel(app, node, button)
        desk.wait_until("the task area scrolled by the wheel",
                        lambda: app.extents(start)[1] != before)
        desk_e2e.check(area.name == chosen, "the wheel changed the area to " + repr(area.name))
    # Down over the area first, which brings the sectors near the foot of the task into view (the
    # area stays in view), then up over them.
    scrolled_over(area, 5)
    sectors = app.wait_for("sectorsPerTime", root=panel)
    count = sectors.queryValue().currentValue
    scrolled_over(sectors, 4)
    desk_e2e.check(sectors.queryValue().currentValue == count,
                   "the wheel changed the sectors per transfer to %s"
                   % sectors.queryValue().currentValue)
    pyatspi.Registry.generateMouseEvent(0, 0, "abs")


def picture(app, path, whole_screen=False):
    """The main window, or the whole screen (to show the window among the desktop's panels)."""
    # The pointer away from the icons, whose tooltips would cover the window.
    pyatspi.Registry.generateMouseEvent(0, 0, "abs")
    time.sleep(0.5)
    extents = settled_extents(app)
    desk.screenshot(path, None if whole_screen else extents)


def stays_put(app, where, what):
    """The window's extents stay `where` a while after the pointer went on elsewhere."""
    x, y, w, h = where
    xdotool("mousemove", x + w // 2 + 97, y + h // 3)
    time.sleep(0.3)
    xdotool("mousemove", x + w // 2 - 113, y + h // 2)
    time.sleep(0.5)
    now = settled_extents(app)
    desk_e2e.check(now == where, "the window went from %s to %s after %s" % (where, now, what))


def background_click_and_drag(app, top):
    """On the window's background (beside the header's count of drives, and on the task area's
    status line, which lies in the scrolled task area): a click leaves the window where it is,
    also when the pointer goes on afterwards; a press, a move of the pointer and a release move
    the window with the pointer, and no further."""
    panel = shown_wipe_panel(app, top)
    for spot in (app.find("label", root=top), app.find("message", root=panel)):
        x, y, w, h = app.extents(spot)
        x, y = x + w // 2, y + h // 2
        before = settled_extents(app)
        xdotool("mousemove", x, y, "click", 1)
        stays_put(app, before, "a click on %s" % spot.accessibleId)
        x, y, w, h = app.extents(spot)
        x, y = x + w // 2, y + h // 2
        xdotool("mousemove", x, y, "mousedown", 1)
        for step in (3, 12, 30, 60):
            time.sleep(0.1)
            xdotool("mousemove", x + step, y)
        time.sleep(0.3)
        xdotool("mouseup", 1)
        dragged = settled_extents(app)
        desk_e2e.check(dragged[0] - before[0] > 30 and dragged[1:] == before[1:],
                       "a drag of 60 pixels to the right on %s took the window from %s to %s"
                       % (spot.accessibleId, before, dragged))
        stays_put(app, dragged, "a drag on %s" % spot.accessibleId)


def quick_click_takes_nothing(app, top, language):
    """A quick click on the status line (xdotool's click sends the release with the press, as a
    touchpad's tap does) takes nothing from the click after it: armed, CANCEL then cancels at its
    first click; a wipe running, PAUSE pauses it at its first click."""
    task = shown_task(top)
    panel = app.find("WipeUI", root=task)
    message = app.find("message", root=panel)
    first = app.find("start", root=panel)
    start = first.name

    def quick_click_then_click(button, what, done):
        x, y, w, h = app.placed(message)
        xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)
        time.sleep(0.3)
        x, y, w, h = app.placed(button)
        xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)
        try:
            desk.wait_until(what, done, 5)
        except desk.Timeout:
            raise AssertionError("after a quick click on the status line the first click on %s "
                                 "did nothing: %s, %r" % (what, first.name, message.name))

    app.press(first)
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    settled_extents(app)
    quick_click_then_click(app.find("stop", root=panel), "CANCEL",
                           lambda: first.name == start)

    app.press(first)
    desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
    app.wait_sensitive(first)
    app.press(first)
    desk.wait_until("the wipe running",
                    lambda: first.name != start and not message.name.startswith(READY[language]))
    settled_extents(app)
    quick_click_then_click(first, "PAUSE", lambda: message.name.endswith(")"))
    app.press(app.find("stop", root=panel))
    desk.wait_until("the wipe cancelled", lambda: first.name == start)


def long_serial(first):
    """A serial of 200 characters without a break, beginning with `first`."""
    serial = first
    while len(serial) < 200:
        serial += "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ"[len(serial) % 34]
    return serial


# Two disks whose serials have 200 characters without a break.
LONG_SERIALS = (long_serial("S0"), long_serial("S1"))
LONG_SERIAL_MACHINE = (
    '"drives": ['
    '{"number": 0, "size": 1000204886016, "vendor": "WDC ", "product": "WD10EZEX-08WN4A0",'
    ' "serial": "%s", "bus": "SATA"},'
    '{"number": 1, "size": 250059350016, "vendor": "Samsung ", "product": "SSD 870 EVO 250GB",'
    ' "serial": "%s", "bus": "SATA"}]' % LONG_SERIALS)


def long_serials_question(work, language, screen, folder, area):
    """The question of "Wipe all drives" over drives whose serials have 200 characters without a
    break lies in the work area with its Yes and No, and shows the beginning and the end of each
    serial; a picture of the screen with it goes to the screenshot folder."""
    machine_file = os.path.join(work, "long-serials.cfg")
    with open(machine_file, "w") as target:
        target.write(LONG_SERIAL_MACHINE)
    env = dict(os.environ, CVW_MACHINE=machine_file, **LANGUAGES[language])
    app = desk.Desk(os.path.join(desk_e2e.program_folder(work), "wipedesk"),
                    ["dbg=" + os.path.join(work, "debug.log")],
                    env=env, cwd=work, errors=os.path.join(work, "errors.txt"))
    try:
        top = app.wait_for("TopUI", 30)
        app.click(app.wait_for("drive-0", root=top))
        app.press(app.wait_for("wipeAll", root=shown_wipe_panel(app, top)))
        box = desk.wait_until("the question", lambda: next(
            (w for w in app.windows() if w.name in ("Warning", "Warnung")), None))
        for ident in ("message", "yes", "no"):
            node = app.wait_for(ident, root=box)
            desk_e2e.check(inside(app.extents(node), area), "%s at %s leaves the work area %s"
                           % (ident, app.extents(node), area))
        shown = "".join(app.texts(box))
        for serial in LONG_SERIALS:
            desk_e2e.check(serial[:12] in shown and serial[-12:] in shown,
                           "the question does not show %s...%s: %r"
                           % (serial[:12], serial[-12:], shown))
        time.sleep(0.5)
        desk.screenshot(os.path.join(folder, "wipedesk-%dx%d-panel-long-serials-%s.png"
                                     % (screen + (language,))))
        app.press(app.wait_for("no", root=box))
        desk.wait_until("the question answered", lambda: box not in app.windows())
    finally:
        app.kill()


# Drives alike but for their device: twin sticks without a serial, and two loop devices whose
# backing files have long names that differ only in their middle.
TWINS_MACHINE = (
    '"drives": ['
    '{"number": 0, "image": "twin0.img", "size": 15504900096, "vendor": "Generic ",'
    ' "product": "Flash Disk", "removable": true, "bus": "USB", "system name": "/dev/sdb"},'
    '{"number": 1, "image": "twin1.img", "size": 15504900096, "vendor": "Generic ",'
    ' "product": "Flash Disk", "removable": true, "bus": "USB", "system name": "/dev/sdc"},'
    '{"number": 2, "image": "twin2.img", "size": 1073741824, "bus": "FILE BACKED VIRTUAL",'
    ' "system name": "/dev/loop2", "model stand-in":'
    ' ["backing file", "/var/lib/images/customer-archive-disk-A-2023-13.img"]},'
    '{"number": 3, "image": "twin3.img", "size": 1073741824, "bus": "FILE BACKED VIRTUAL",'
    ' "system name": "/dev/loop3", "model stand-in":'
    ' ["backing file", "/var/lib/images/customer-archive-disk-B-2023-13.img"]}]')


def twins_told_apart(work, language, screen, folder, area):
    """The READY questions of two drives alike but for their device differ: each names its
    device first and whole (the sticks), and of a backing file the end of its name, where the two
    files' names differ (the loop devices). Prints the questions; a picture of the screen with
    the second loop device's question goes to the screenshot folder."""
    machine_file = os.path.join(work, "twins.cfg")
    with open(machine_file, "w") as target:
        target.write(TWINS_MACHINE)
    env = dict(os.environ, CVW_MACHINE=machine_file, **LANGUAGES[language])
    app = desk.Desk(os.path.join(desk_e2e.program_folder(work), "wipedesk"),
                    ["dbg=" + os.path.join(work, "debug.log")],
                    env=env, cwd=work, errors=os.path.join(work, "errors.txt"))

    def asked(number, picture_path=None):
        settled_extents(app)
        app.click(app.wait_for("drive-%d" % number, root=top))
        panel = desk.wait_until("the task of drive %d" % number, lambda: next(
            (p for p in shown_with_id(top, "WipeUI") if desk._showing(p)), None))
        message = app.wait_for("message", root=panel)
        first = app.find("start", root=panel)
        start = first.name
        app.press(first)
        desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
        line = message.name
        if picture_path:
            picture(app, picture_path, True)
        app.press(app.find("stop", root=panel))
        desk.wait_until("the panel ready again", lambda: first.name == start)
        return line[line.index("?") + 1:].strip()
    try:
        top = app.wait_for("TopUI", 30)
        for one, other, devices in ((0, 1, ("/dev/sdb", "/dev/sdc")),
                                    (2, 3, ("/dev/loop2", "/dev/loop3"))):
            lines = (asked(one), asked(other, os.path.join(
                folder, "wipedesk-%dx%d-panel-twins-%s.png" % (screen + (language,)))))
            print("READY questions of drives %d and %d: %r / %r" % ((one, other) + lines))
            desk_e2e.check(lines[0] != lines[1], "drives %d and %d are asked about alike: %r"
                           % (one, other, lines[0]))
            for line, device in zip(lines, devices):
                desk_e2e.check(line.startswith(device + " "), "%r does not begin with %s"
                               % (line, device))
        desk_e2e.check(lines[0][len(devices[0]):] != lines[1][len(devices[1]):],
                       "the files' names read alike: %r / %r" % lines)
    finally:
        app.kill()


# A laptop's two disks: the one inside, and a stick.
LAPTOP_MACHINE = (
    '"drives": ['
    '{"number": 0, "size": 256060514304, "vendor": "LAPTOP ", "product": "DISK A",'
    ' "serial": "LAPA0001", "bus": "SATA"},'
    '{"number": 1, "size": 128035676160, "vendor": "LAPTOP ", "product": "DISK B",'
    ' "serial": "LAPB0002", "removable": true, "bus": "USB"}]')


def click_describes_no_other_drive(work, language, screen, folder, area):
    """A hand brings the pointer onto drive B's icon, whose tooltip then describes B, and clicks.
    B's task opens, and the window grows and moves under the pointer, which rests where the click
    was: for two seconds no drive's tooltip shows, and B's header is in view (a picture of the
    screen then goes to the screenshot folder). A hand that moves on an icon again is told that
    icon's drive."""
    machine_file = os.path.join(work, "laptop.cfg")
    with open(machine_file, "w") as target:
        target.write(LAPTOP_MACHINE)
    env = dict(os.environ, CVW_MACHINE=machine_file, **LANGUAGES[language])
    app = desk.Desk(os.path.join(desk_e2e.program_folder(work), "wipedesk"),
                    ["dbg=" + os.path.join(work, "debug.log")],
                    env=env, cwd=work, errors=os.path.join(work, "errors.txt"))

    def tooltips():
        return ["\n".join(app.texts(w)) for w in app.windows()
                if w.accessibleId == "DriveIconUI-tooltip"]

    def hand_onto(node):
        x, y, w, h = app.extents(node)
        for before in (24, 16, 8, 0):
            xdotool("mousemove", x + w // 2 - before, y + h // 2)
            time.sleep(0.03)
    try:
        top = app.wait_for("TopUI", 30)
        empty = settled_extents(app)
        b = app.wait_for("drive-1", root=top)
        hand_onto(b)
        shown = desk.wait_until("B's tooltip", tooltips)
        desk_e2e.check(len(shown) == 1 and "LAPB0002" in shown[0],
                       "the hand on B shows %r" % shown)
        xdotool("click", 1)
        desk.wait_until("B's task", lambda: app.find("WipeUI", root=top))
        moved = settled_extents(app)
        desk_e2e.check(moved[1] != empty[1] and moved[3] > empty[3],
                       "the window did not grow and move: %s, then %s" % (empty, moved))
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            desk_e2e.check(not tooltips(), "after the click, with the pointer at rest: %r"
                           % tooltips())
            time.sleep(0.05)
        task = shown_task(top)
        in_view(app, top, task, area, ("DriveIconUI", "model", "serial", "start"))
        model = app.find("model", root=task).name
        desk_e2e.check("DISK B" in model, "the task shown is of " + model)
        desk.screenshot(os.path.join(folder, "wipedesk-%dx%d-panel-clicked-%s.png"
                                     % (screen + (language,))))
        for icon in ("drive-0", "drive-1"):
            hand_onto(app.wait_for(icon, root=top))
            serial = "LAPA0001" if icon == "drive-0" else "LAPB0002"
            shown = desk.wait_until("the tooltip of " + icon, tooltips)
            desk_e2e.check(len(shown) == 1 and serial in shown[0],
                           "the hand on %s shows %r" % (icon, shown))
    finally:
        app.kill()


# A stick before a disk of 1 TB and one of 16 TB; without the stick the numbers of the two move.
def rescan_machine(images):
    disks = {"stick": '"vendor": "Kingston", "product": "DataTraveler 3.0", "serial": "E0D55EA5",'
                      ' "removable": true, "bus": "USB", "size": 15504900096',
             "one": '"vendor": "WDC ", "product": "WD10EZEX-08WN4A0", "serial": "WD-WCC6Y4NL",'
                    ' "size": 1000204886016',
             "big": '"vendor": "Seagate ", "product": "ST16000NM001G-2KK103",'
                    ' "serial": "ZL2B9Q4K", "size": 16000900661248'}
    return '"drives": [%s]' % ", ".join(
        '{"number": %d, "image": "%s.img", %s}' % (number, image, disks[image])
        for number, image in enumerate(images))


def rescan_follows_the_disks(work, language, screen, folder, area):
    """The 1 TB disk's wipe armed, the stick before it goes and Rescan: the icons of both disks
    move up one place. The 16 TB disk's icon, now where the 1 TB disk's was, opens a task of its
    own; the 1 TB disk's icon opens its task, still armed (a picture of the screen with it goes
    to the screenshot folder)."""
    machine_file = os.path.join(work, "rescan.cfg")
    with open(machine_file, "w") as target:
        target.write(rescan_machine(("stick", "one", "big")))
    env = dict(os.environ, CVW_MACHINE=machine_file, **LANGUAGES[language])
    app = desk.Desk(os.path.join(desk_e2e.program_folder(work), "wipedesk"),
                    ["dbg=" + os.path.join(work, "debug.log")],
                    env=env, cwd=work, errors=os.path.join(work, "errors.txt"))

    def shown_model():
        task = next((n for n in shown_with_id(top, "VWTask") if desk._showing(n)), None)
        model = app.find("model", root=task) if task is not None else None
        return model.name if model is not None else "none"

    def opens(icon, model, what):
        """A click on the icon shows the task of the disk of that model."""
        settled_extents(app)
        app.click(app.wait_for(icon, root=top))
        try:
            desk.wait_until(what, lambda: model in shown_model(), 5)
        except desk.Timeout:
            raise AssertionError("%s: the task shown is %s" % (what, shown_model()))
    try:
        top = app.wait_for("TopUI", 30)
        opens("drive-1", "WD10EZEX", "the 1 TB disk's icon opens its task")
        panel = shown_wipe_panel(app, top)
        message = app.find("message", root=panel)
        app.press(app.find("start", root=panel))
        desk.wait_until("the READY question", lambda: message.name.startswith(READY[language]))
        with open(machine_file, "w") as target:
            target.write(rescan_machine(("one", "big")))
        app.press(app.wait_for("rescan", root=top))
        desk.wait_until("the 16 TB disk's icon moved up",
                        lambda: "16.00TB" in app.texts(app.wait_for("drive-1", root=top)))
        opens("drive-1", "ST16000", "after the rescan the 16 TB disk's icon opens its own task")
        opens("drive-0", "WD10EZEX", "after the rescan the 1 TB disk's icon opens its task")
        message = app.find("message", root=shown_wipe_panel(app, top))
        desk_e2e.check(message.name.startswith(READY[language]),
                       "the 1 TB disk's task lost its armed wipe: " + message.name)
        picture(app, os.path.join(folder, "wipedesk-%dx%d-panel-rescan-%s.png"
                                  % (screen + (language,))), True)
    finally:
        app.kill()


def in_turn(language, screen):
    """Whether a check that one language on each laptop screen is enough for runs in this
    language on this screen (English on the wider, German on the narrower), the other check in
    the other language: the screen tests of the sanitizer build stay well inside their time."""
    return (language == "en") == (screen[0] >= 1280)


def one_language(build, work, machine_file, language, screen, folder, area=None):
    env = dict(os.environ, CVW_MACHINE=machine_file, **LANGUAGES[language])
    app = desk.Desk(os.path.join(desk_e2e.program_folder(work), "wipedesk"),
                    ["dbg=" + os.path.join(work, "debug.log")],
                    env=env, cwd=work, errors=os.path.join(work, "errors.txt"))
    try:
        top = app.wait_for("TopUI", 30)
        name = os.path.join(folder, "wipedesk-%dx%d-%s" % (screen + ("panel-" if area else "",)))
        bounds = area or (0, 0) + screen
        empty = settled_extents(app)
        app.click(app.wait_for("drive-0", root=top))
        app.wait_for("WipeUI", root=top)
        desk.wait_until("the window grown by the task",
                        lambda: settled_extents(app)[3] > empty[3])
        # START and CANCEL are on the screen, or come onto it as the keyboard reaches them.
        on_screen(app, bounds)
        if area:
            wheel_changes_nothing(app, opened_in_view(app, top, area))
            settled_extents(app)
        picture(app, name + "one-task-" + language + ".png", bool(area))
        if area:
            armed_in_view(app, top, area, language, name + "one-task-armed-" + language + ".png")
            # START where CONTINUE will be: a double click's second click lands on CONTINUE.
            show_range(app, shown_task(top), False)
            consent_on_purpose(app, top, area, language,
                               name + "one-task-refusing-" + language + ".png")
            quick_click_takes_nothing(app, top, language)
            consent_names_the_drive(app, top, area, language, name + "one-task-",
                                    ("/dev/sda", "ZL2B9Q4K", "16.00TB"), True)
            if not in_turn(language, screen):
                click_runs_only_arm(app, top, area, language,
                                    name + "one-task-click-run-" + language + ".png")
        # One drive after the other, as an operator clicks: the next icon only once the last
        # click has opened its task and the window has settled, since a click sent before then
        # may land where the icon no longer is.
        for count, icon in ((2, "drive-1"), (3, "drive-2"), (4, "drive-3")):
            settled_extents(app)
            app.click(app.wait_for(icon, root=top))
            desk.wait_until("task %d" % count, lambda: len(shown_with_id(top, "VWTask")) == count)
        desk.wait_until("the fourth task", lambda: len(shown_with_id(top, "WipeUI")) == 1)
        on_screen(app, bounds)
        if area:
            opened_in_view(app, top, area)
        picture(app, name + "four-tasks-" + language + ".png", bool(area))
        if area:
            armed_in_view(app, top, area, language,
                          name + "four-tasks-armed-" + language + ".png")
            consent_names_the_drive(app, top, area, language, name + "four-tasks-",
                                    ("/dev/sdd", "E0D55EA573D1F3B0A8A5", "15.50GB"), False)
        if area:
            background_click_and_drag(app, top)
        app.press(app.wait_for("close", root=top))
        app.press(app.wait_for("desktop", root=app.wait_for("QuitDialog")))
        question = desk.wait_until("the quit question", lambda: next(
            (w for w in app.windows() if w.name in ("Question", "Frage")), None))
        app.press(desk.wait_until("its Yes", lambda: next(
            (n for n in desk._descendants(question) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
             and n.name.replace("_", "") in ("Yes", "Ja")), None)))
        code = app.wait_exit()
    finally:
        app.kill()
    desk_e2e.check(code == 0, "exit code %d, not 0" % code)


class Desktop:
    """openbox and a tint2 panel on the display, with a home of their own (they may write
    their settings there); gone when the object is closed."""

    def __init__(self, screen):
        self.home = tempfile.mkdtemp(prefix="cvw-desktop-")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.processes = [subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)]
        # The panel announces itself to a running window manager only.
        desk.wait_until("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
            timeout=10).stdout, 20, 0.1)
        self.processes.append(subprocess.Popen(["tint2"], env=env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        self.area = desk.wait_until("the panel's room taken from the work area", lambda: (
            lambda a: a if a and a[3] < screen[1] else None)(work_area()), 20, 0.1)

    def close(self):
        for process in self.processes:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with_panel = "--panel" in sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    screen = screen_size()
    desktop = None
    if with_panel:
        missing = [p for p in ("openbox", "tint2", "xprop") if shutil.which(p) is None]
        if missing:
            print("skip: %s not installed (./dev deps installs them)" % " ".join(missing))
            return SKIPPED
        desktop = Desktop(screen)
        print("work area %s on the screen of %dx%d" % (desktop.area, screen[0], screen[1]))
    try:
        return all_languages(build, folder, screen, desktop.area if desktop else None)
    finally:
        if desktop:
            desktop.close()


def all_languages(build, folder, screen, area):
    failures = 0
    for language in LANGUAGES:
        if language == "de" and not has_german():
            print("skip %s: the locale de_DE.UTF-8 is not installed (./dev deps installs it)"
                  % language)
            continue
        work = tempfile.mkdtemp(prefix="cvw-screens-")
        began = time.monotonic()
        try:
            desk_e2e.program_directory(build, work)
            machine_file = os.path.join(work, "machine.cfg")
            with open(machine_file, "w") as target:
                target.write(MACHINE)
            one_language(build, work, machine_file, language, screen, folder, area)
            if area:
                if in_turn(language, screen):
                    twins_told_apart(work, language, screen, folder, area)
                long_serials_question(work, language, screen, folder, area)
                click_describes_no_other_drive(work, language, screen, folder, area)
                rescan_follows_the_disks(work, language, screen, folder, area)
            print("ok   %dx%d %s (%.1f s)" % (screen + (language, time.monotonic() - began)))
        except Exception as failure:
            failures += 1
            print("FAIL %dx%d %s: %s: %s" % (screen + (language, type(failure).__name__, failure)))
            traceback.print_exc(file=sys.stdout)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
