"""Start-up time, peak memory and click latency of addrcheck against three
reference windows (two Qt ones and a raw X one), measured from outside in a
private Xvfb, on a minimal system and with desktops' Qt plug-in sets laid out
beside it (tests.support.desktopsets), the cost of the address check against a bare
inet_pton, and, given a Windows build, the executables' sizes and their
start-up under Wine. Prints one table. Run from the project's root.

Usage: python3 -m bench.bench [options]"""

import argparse
import json
import math
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, error
from Xlib.ext import damage

from tests.support import desktopsets, xinput, xsession
from tests.support.pixels import window_pixels

TIMEOUT = 10.0   # seconds any single step may take before the run is an error
QUIET = 0.03     # a window counts as settled after this long without drawing


class Failure(Exception):
    pass


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def intersects(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class XServer(xsession.XServer):
    """The tests' private X server with a session bus of its own (as a desktop
    has; without one, every Qt program would start dbus-launch), watching every
    top-level window created."""

    def __init__(self):
        try:
            super().__init__()
        except RuntimeError as failure:
            raise Failure(str(failure)) from None
        try:
            self.bus, self.bus_address = xsession.session_bus()
        except RuntimeError as failure:
            self.close()
            raise Failure(str(failure)) from None
        # Windows may go away between their CreateNotify and our requests on them.
        self.display.set_error_handler(lambda *args: None)
        self.display.damage_query_version()
        self.damage_notify = self.display.query_extension('DAMAGE').first_event + damage.DamageNotifyCode
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.wm_pid = self.display.intern_atom('_NET_WM_PID')
        self.display.sync()
        self.handler = None
        self.child = None   # the started program not yet waited for

    def stop(self):
        if self.child:
            os.kill(self.child, 9)
            os.waitpid(self.child, 0)
        xsession.stop(self.bus)
        self.close()

    def pump(self, until, timeout=TIMEOUT):
        """Hands events to self.handler until until() holds."""
        deadline = time.monotonic() + timeout
        while not until():
            if not self.display.pending_events():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure('timed out')
                select.select([self.display], [], [], min(left, QUIET))
            while self.display.pending_events():
                self.handler(self.display.next_event(), time.monotonic())

    def settle(self, run):
        """Waits until the window has drawn nothing for QUIET seconds."""
        since = time.monotonic()
        self.pump(lambda: time.monotonic() - max(since, run.last_damage) >= QUIET)


class Run:
    """One started program: its first mapped window and what was drawn into it."""

    def __init__(self, server, argv, env, own_window_only=False):
        self.server = server
        # Wine maps helper windows of its own first: then only a window that
        # names the process as its owner counts.
        self.own_window_only = own_window_only
        self.window = None
        self.mapped = self.exposed = self.first_damage = None
        self.last_damage = 0.0
        self.damage = []   # (time, (x, y, width, height))
        server.handler = self.handle
        self.start = time.monotonic()
        self.pid = server.child = os.posix_spawn(argv[0], argv, env)

    def handle(self, ev, now):
        d = self.server.display
        if ev.type == X.CreateNotify and ev.parent == self.server.root:
            # Select before the program maps the window, or its Expose is lost.
            ev.window.change_attributes(event_mask=X.ExposureMask)
            ev.window.damage_create(damage.DamageReportRawRectangles)
            d.flush()
        elif (ev.type == X.MapNotify and ev.event == self.server.root and self.window is None
              and (not self.own_window_only or self.owns(ev.window))):
            self.window = ev.window
            self.mapped = now
        elif ev.type == X.Expose and ev.window == self.window and self.exposed is None:
            self.exposed = now
        elif ev.type == self.server.damage_notify and ev.drawable == self.window:
            if self.first_damage is None:
                self.first_damage = now
            self.last_damage = now
            a = ev.area
            self.damage.append((now, (a.x, a.y, a.width, a.height)))

    def owns(self, window):
        try:
            pid = window.get_full_property(self.server.wm_pid, Xatom.CARDINAL)
        except error.XError:   # gone already
            return False
        return pid is not None and pid.value[0] == self.pid

    def wait_shown(self):
        """Waits until the window is mapped, exposed, painted and settled."""
        self.server.pump(lambda: self.window is not None)
        try:
            self.server.pump(lambda: self.exposed is not None, 2.0)
        except Failure:
            self.close()
            raise Failure('missed the first Expose') from None
        self.server.pump(lambda: self.first_damage is not None)
        self.server.settle(self)

    def close(self):
        """Closes the window as a window manager's close button does; returns
        the peak resident set size in KiB and the CPU seconds of the whole run."""
        if self.window is not None:
            self.server.request_close(self.window)
        deadline = time.monotonic() + TIMEOUT
        while True:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.server.child = None
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, 9)
                os.wait4(self.pid, 0)
                self.server.child = None
                raise Failure('did not exit after WM_DELETE_WINDOW')
            time.sleep(0.002)
        if os.waitstatus_to_exitcode(status) != 0:
            raise Failure(f'exit status {os.waitstatus_to_exitcode(status)}')
        return usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def start_shown(server, argv, env):
    """Starts the program until a start's window is shown with its first
    Expose seen (a program that maps its window before this client selects
    Exposure on it leaves none); returns the run and the starts repeated."""
    missed = 0
    while True:
        run = Run(server, argv, env)
        try:
            run.wait_shown()
            return run, missed
        except Failure as failure:
            if str(failure) != 'missed the first Expose':
                raise
            missed += 1


def locate_widgets(server, argv, env):
    """Button and label rectangles inside addrcheck's window. Qt draws its
    widgets into the one top-level X window; with native windows each widget
    gets an X window of the same geometry, which the tree shows. The central
    widget is the one with two children, the button above the label."""
    run = Run(server, argv, dict(env, QT_USE_NATIVE_WINDOWS='1'))
    server.pump(lambda: run.window is not None)
    pending = [run.window]
    central = None
    while pending and central is None:
        w = pending.pop()
        children = w.query_tree().children
        if len(children) == 2:
            central = children
        pending.extend(children)
    if central is None:
        raise Failure('no widget with two children in the window')
    rects = []
    for child in central:
        t = child.translate_coords(run.window, 0, 0)
        g = child.get_geometry()
        rects.append((-t.x, -t.y, g.width, g.height))
    run.close()
    button, label = sorted(rects, key=lambda r: r[1])
    return button, label


def click_latency(server, argv, env, button, label):
    """Starts addrcheck, clicks the button once with XTest and returns the
    time from sending the button release to the first damage of the label's
    rectangle. The first click is the one that changes
    the label ("Result" to "Success"); later clicks set the same text, which
    Qt does not repaint, so every sample is a fresh process's first click."""
    run, _ = start_shown(server, argv, env)
    d = server.display
    bx, by, bw, bh = button
    origin = run.window.translate_coords(server.root, 0, 0)
    before = window_pixels(run.window, label)
    xinput.move(d, -origin.x + bx + bw // 2, -origin.y + by + bh // 2)
    d.flush()
    server.settle(run)
    pressed = len(run.damage)
    xinput.button_press(d)
    d.flush()
    server.pump(lambda: len(run.damage) > pressed)
    server.settle(run)
    released = len(run.damage)
    start = time.monotonic()
    xinput.button_release(d)
    d.flush()
    server.pump(lambda: any(intersects(r, label) for _, r in run.damage[released:]))
    latency = next(t for t, r in run.damage[released:] if intersects(r, label)) - start
    server.settle(run)
    if window_pixels(run.window, label) == before:
        raise Failure('the label was damaged but shows the same pixels')
    run.close()
    return latency


def check_cost(checkbench):
    out = subprocess.run(
        [checkbench, '--benchmark_format=json', '--benchmark_repetitions=20',
         '--benchmark_enable_random_interleaving=true',
         '--benchmark_report_aggregates_only=true', '--benchmark_min_time=0.2'],
        check=True, capture_output=True, text=True).stdout
    medians = {b['run_name']: b['cpu_time'] for b in json.loads(out)['benchmarks']
               if b.get('aggregate_name') == 'median'}
    return medians['checkAddressCall'], medians['bareInetPton']


def measure_startups(server, programs, env, runs):
    """Starts the programs (name: (argv, environment to add)) in turn, runs
    times each; returns per
    program the seconds to the mapped and exposed window and to its first
    paint, the peak RSS and the CPU time, with the number of start-ups
    repeated for a missed Expose."""
    startup = {name: [] for name in programs}
    paint = {name: [] for name in programs}
    rss = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    missed = 0
    print(f'start-up: {runs} rounds of {len(programs)} programs', file=sys.stderr)
    for _ in range(runs):
        for name, (argv, extra) in programs.items():
            run, retried = start_shown(server, argv, dict(env, **extra))
            missed += retried
            startup[name].append(run.exposed - run.start)
            paint[name].append(run.first_damage - run.start)
            peak, seconds = run.close()
            rss[name].append(peak)
            cpu[name].append(seconds)
    return startup, paint, rss, cpu, missed


def measure_wine(server, programs, env, runs):
    """Seconds from exec to the window's MapNotify of each Windows program
    (name: argv through wine), alternating, runs times each. Wine's server
    stays up between the runs, as it does on a desktop that runs Wine."""
    subprocess.run(['wineboot', '-i'], env=env, check=True, capture_output=True)
    subprocess.run(['wineserver', '-p'], env=env, check=True)
    mapped = {name: [] for name in programs}
    print(f'start-up under Wine: {runs} rounds of {len(programs)} programs', file=sys.stderr)
    try:
        # The first round only warms Wine up (its first start of a program
        # takes seconds): it is not counted.
        for round in range(runs + 1):
            for name, argv in programs.items():
                run = Run(server, argv, env, own_window_only=True)
                server.pump(lambda: run.window is not None)
                if round:
                    mapped[name].append(run.mapped - run.start)
                server.settle(run)
                run.close()
    finally:
        subprocess.run(['wineserver', '-k'], env=env, check=False)
    return mapped


def qt_of(build):
    """'Qt 5' or 'Qt 6': the Qt that the build folder was configured with."""
    with open(os.path.join(build, 'CMakeCache.txt')) as cache:
        for line in cache:
            if line.startswith('QT_DIR:'):
                return 'Qt ' + os.path.basename(line.strip().split('=', 1)[1]).removeprefix('Qt')
    raise Failure(f'{build} has no Qt')


# Targets of the Linux start-up (to map and to first paint) and of the peak
# RSS, as ratios to the one-label window, on a minimal system and with the
# KDE-like plug-in set. With the image-format plug-ins, the start-up's target
# is the minimal system's ratio + IMAGE_FORMATS_SLACK.
TARGETS = {('Qt 5', 'minimal'): (0.55, 0.40), ('Qt 6', 'minimal'): (0.95, 1.10),
           ('Qt 5', 'KDE-like'): (0.60, 0.50), ('Qt 6', 'KDE-like'): (0.60, 0.50)}
IMAGE_FORMATS_SLACK = 0.05
DESKTOP_SETS = ('image formats', 'KDE-like', 'GNOME-like')
NAMES = ('addrcheck', 'one-label', 'empty', 'raw X')


def spread(a, b):
    """The middle half of the ratios between the runs of one round."""
    if len(a) < 2:
        return ''
    q1, _, q3 = statistics.quantiles([x / y for x, y in zip(a, b)], n=4)
    return f' ({q1:.2f}-{q3:.2f})'


def compared(title, samples, scale, digits):
    """A row for a measure taken of the four programs (samples in NAMES'
    order): medians, and the ratios of A's median to the others'."""
    medians = [statistics.median(s) * scale if s else None for s in samples]
    cells = [title] + ['' if m is None else f'{m:.{digits}f}' for m in medians]
    ratios = []
    for other, m in zip(samples[1:], medians[1:]):
        if m is None:
            cells.append('')
            ratios.append(None)
        else:
            ratios.append(medians[0] / m)
            cells.append(f'{ratios[-1]:.2f}x' + spread(samples[0], other))
    return cells, ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--build', action='append',
                        help='build folder with ADDRCHECK_BUILD_BENCHMARKS=ON; '
                             'give one per Qt to compare (default build/bench-qt5)')
    parser.add_argument('--windows-build', help='the same for Windows: sizes and start-up under Wine')
    parser.add_argument('--runs', type=int, default=40, help='start-ups of each program (default 40)')
    parser.add_argument('--wine-runs', type=int, default=10,
                        help='start-ups of each Windows program (default 10)')
    parser.add_argument('--clicks', type=int, default=1000, help='first clicks on addrcheck (default 1000)')
    parser.add_argument('--sets', default=','.join(DESKTOP_SETS),
                        help='desktop plug-in sets to measure besides the minimal system, '
                             'comma-separated (default: ' + ','.join(DESKTOP_SETS) + ')')
    args = parser.parse_args()
    builds = args.build or ['build/bench-qt5']

    def programs_of(build, suffix=''):
        return [os.path.join(build, 'app', 'addrcheck' + suffix),
                os.path.join(build, 'bench', 'labelwindow' + suffix),
                os.path.join(build, 'bench', 'emptywindow' + suffix)]

    qts = [qt_of(build) for build in builds]
    # Builds of one Qt (say, before and after a change) are told by their folders.
    labels = [qt if qts.count(qt) == 1 else f'{qt} {os.path.basename(os.path.normpath(build))}'
              for qt, build in zip(qts, builds)]
    sets = ['minimal'] + [name for name in args.sets.split(',') if name]
    # Each configuration is one build started with one plug-in set; all of
    # them alternate in the same rounds.
    configurations, unavailable, programs = [], [], {}
    for label, qt, build in zip(labels, qts, builds):
        for set_name in sets:
            try:
                set_env = desktopsets.prepare(int(qt.split()[1]), set_name)
            except desktopsets.Unavailable as why:
                unavailable.append(f'{qt} {set_name}: {why}')
                continue
            configuration = label if set_name == 'minimal' else f'{label}, {set_name}'
            configurations.append((configuration, qt, set_name))
            for name, path in zip(NAMES, programs_of(build)):
                programs[configuration, name] = ([path], set_env)
    # The floor is the same program in every build: one of them is enough.
    programs['raw X'] = ([os.path.join(builds[0], 'bench', 'rawwindow')], {})
    first = programs[labels[0], 'addrcheck'][0]

    runtime_dir = tempfile.mkdtemp(prefix='addrcheck-bench-')
    try:
        server = XServer()
        try:
            env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': runtime_dir,
                   'LANG': 'C.UTF-8', 'DISPLAY': server.name, 'XDG_RUNTIME_DIR': runtime_dir,
                   'DBUS_SESSION_BUS_ADDRESS': server.bus_address, 'QT_QPA_PLATFORM': 'xcb'}
            startup, paint, rss, cpu, missed = measure_startups(server, programs, env, args.runs)
            button, label = locate_widgets(server, first, env)
            print(f'clicks: {args.clicks} (button {button}, label {label})', file=sys.stderr)
            clicks = [click_latency(server, first, env, button, label) for _ in range(args.clicks)]
            if args.windows_build:
                wine = shutil.which('wine')
                if wine is None:
                    raise Failure('wine is not installed')
                exes = programs_of(args.windows_build, '.exe')
                wine_env = dict(env, WINEPREFIX=os.path.join(runtime_dir, 'wine'), WINEDEBUG='-all')
                wine_startup = measure_wine(server, {name: [wine, exe] for name, exe in zip(NAMES, exes)},
                                          wine_env, args.wine_runs)
        finally:
            server.stop()
    finally:
        shutil.rmtree(runtime_dir)

    check, bare = check_cost(os.path.join(builds[0], 'bench', 'checkbench'))

    rows = []

    def target(text, met):
        return [text, 'yes' if met else 'NO']

    minimal_ratios = {}
    for label, qt, set_name in configurations:
        def samples(table):
            return [table[label, name] for name in NAMES[:3]] + [table['raw X']]
        start_limit, rss_limit = TARGETS.get((qt, set_name), (None, None))
        baseline = label.removesuffix(', ' + set_name)
        for title, table in (('start-up to mapped + exposed, median ms', startup),
                             ('start-up to first paint, median ms', paint)):
            cells, ratios = compared(f'{label}: {title}', samples(table), 1000, 1)
            if set_name == 'minimal':
                minimal_ratios[label, title] = ratios[0]
            elif set_name == 'image formats' and (baseline, title) in minimal_ratios:
                start_limit = minimal_ratios[baseline, title] + IMAGE_FORMATS_SLACK
            rows.append(cells + (target(f'<= {start_limit:.2f}x B', ratios[0] <= start_limit)
                                 if start_limit else ['', '']))
        rows.append(compared(f'{label}: CPU time of the run to close, median ms', samples(cpu), 1000, 1)[0]
                    + ['', ''])
        cells, ratios = compared(f'{label}: peak RSS, median MiB', samples(rss), 1 / 1024, 1)
        rows.append(cells + (target(f'<= {rss_limit:.2f}x B', ratios[0] <= rss_limit) if rss_limit else ['', '']))

    p99 = percentile(clicks, 0.99)
    blank = [''] * 6
    rows.append([f'{labels[0]}: click -> label repainted, median ms', f'{statistics.median(clicks) * 1000:.1f}']
                + blank + ['', ''])
    rows.append([f'{labels[0]}: click -> label repainted, p99 ms', f'{p99 * 1000:.1f}']
                + blank + target('< 16.7 ms', p99 < 0.0167))
    rows.append(['checkAddress vs inet_pton, median ns', f'{check:.1f}', f'{bare:.1f} (inet_pton)', '', '',
                 f'{check / bare:.2f}x', '', ''] + target('<= 1.2x', check / bare <= 1.2))

    if args.windows_build:
        sizes = [[os.path.getsize(exe)] for exe in exes] + [[]]
        cells, _ = compared('Windows: .exe size, MiB', sizes, 1 / 1024 / 1024, 2)
        rows.append(cells + target('<= 10 MiB', sizes[0][0] <= 10 * 1024 * 1024))
        rows.append(compared('Windows: start-up under Wine to map, median ms',
                             [wine_startup[name] for name in NAMES[:3]] + [[]], 1000, 1)[0] + ['', ''])

    header = ['measure', 'A addrcheck', 'B one-label', 'C empty', 'D raw X', 'A/B', 'A/C', 'A/D', 'target',
              'met']
    cells = [header] + rows
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    print(f'{time.strftime("%Y-%m-%d", time.gmtime())}: {args.runs} alternating start-ups of each, '
          f'{args.clicks} clicks, {missed} start-ups retried for a missed Expose'
          + (f', {args.wine_runs} start-ups of each under Wine' if args.windows_build else ''))
    for i, row in enumerate(cells):
        print('| ' + ' | '.join(cell.ljust(w) for cell, w in zip(row, widths)) + ' |')
        if i == 0:
            print('|' + '|'.join('-' * (w + 2) for w in widths) + '|')
    print('Ratios are of the medians; in brackets the middle half of the ratios between the runs of one round.')
    for why in unavailable:
        print(f'Not measured: {why}')


if __name__ == '__main__':
    try:
        main()
    except Failure as failure:
        sys.exit(f'bench: {failure}')
