#!/usr/bin/env python3
"""Start-up, idle and key-to-speech figures of the program beside the toolkit's floor, in one
run on a private desktop (Xvfb, openbox, a session bus). Prints; fails nothing.

    python3 bench/performance_bench.py [--build build] [--starts 5] [--idle 60] [--presses 100]

The floor is bench_floor_frame (built with the program): a wxWidgets frame that writes one
line. Figures:
  - start to the spoken welcome (the line in the speech log), median of the starts, for both,
    and their ratio: a first start with a new data folder and a returning start with the data
    folder of the start before; resident memory of both, 2 s after each kind of start;
  - idle: context switches (wake-ups) of every thread and CPU time over the idle window, both
    programs running side by side with nothing to do, and the memory of both at its end;
  - key to speech for a table of keys: in the program (ORVANE_LATENCY_TRACE: the key event to
    the speech library call) and end to end (the XTest key press sent from this process to the
    same library call; both clocks are CLOCK_MONOTONIC). Each press of the year keys reaches a
    year not visited yet, so its days are loaded (from the local holiday service) first; "year
    back, forth" alternates between two years already held in the holiday cache;
  - the first sound after a silence: bench_sound_after_silence, from the request to the first
    mixed samples, the device having been closed.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
from fixtures import WELCOME, FakeHolidayService, installation_file, prepared_appdata  # noqa: E402
from harness import Desktop, Keyboard  # noqa: E402

FLOOR_LINE = "Welcome."
# (what it does, the key, how many of its presses are measured relative to the others)
KEYS = [
    ("next day", "Right"), ("previous day", "Left"), ("next month", "Down"), ("previous month", "Up"),
    ("next year", "Next"), ("previous year", "Prior"), ("year back, forth", "Prior Next"), ("today", "d"),
    ("time", "t"),
    ("volume down", "F5"), ("volume up", "F6"),
]
GOALS = {"ratio": 1.3, "wakeups_per_s": 2.0, "cpu_percent": 0.1, "p99_ms": 5.0, "rss_over_floor_mb": 20.0}


def rss_mib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def threads_of(pid):
    """{tid: (name, context switches, CPU ns)} of every thread of a process."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            switches = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split()[1])
            cpu_ns = int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[int(task.name)] = (name, switches, cpu_ns)
    return out


def process_cpu_s(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for_line(path, expected, timeout=30.0, poll=0.0005):
    """Polls a speech log finely; the monotonic time its line `expected` was first seen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if expected in path.read_text(errors="replace").split("\n")[:-1]:
                return time.monotonic()
        except FileNotFoundError:
            pass
        time.sleep(poll)
    raise RuntimeError(f"not written within {timeout} s: {expected!r} in {path}")


class Bench:
    def __init__(self, desk, build, holidays, baseline=None):
        self.desk = desk
        self.orvane = build / "bin" / "orvane"
        self.baseline = baseline / "bin" / "orvane" if baseline else None
        self.floor = build / "bin" / "bench_floor_frame"
        # The holiday service answers on this machine: a calendar that has its days, as a user's has.
        self.installation = installation_file(desk, PUBLIC_HOLIDAY_API_URL=holidays.url)

    def warm_up(self):
        """The first GTK program on a display probes its GL visuals (loading the GL driver, some
        50 MiB) and leaves the choice on the root window for every later one, as in a user's
        session long before this program starts: the floor does that here, unmeasured."""
        app, _ = self.start("floor")
        app.kill()

    def launch(self, which, extra_env=None, appdata=None):
        env = {"ORVANE_INSTALLATION": str(self.installation), **(extra_env or {})}
        if which in ("orvane", "baseline"):
            binary = self.orvane if which == "orvane" else self.baseline
            return self.desk.launch([binary], appdata=appdata or prepared_appdata(self.desk), extra_env=env)
        return self.desk.launch([self.floor], extra_env=env)

    def start(self, which, extra_env=None, appdata=None):
        """(program, ms from launch to its first line). Without `appdata`, a new data folder."""
        t0 = time.monotonic()
        app = self.launch(which, extra_env, appdata)
        seen = wait_for_line(app.speech_log, FLOOR_LINE if which == "floor" else WELCOME)
        return app, (seen - t0) * 1000


def holiday_list(year):
    return [{"date": f"{year}-01-01", "localName": "New Year's Day", "name": "New Year's Day", "countryCode": "US",
             "global": True, "types": ["Public"]},
            {"date": f"{year}-12-25", "localName": "Christmas Day", "name": "Christmas Day", "countryCode": "US",
             "global": True, "types": ["Public"]}]


def percentile(values, q):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    k = (len(ordered) - 1) * q
    lo, hi = int(k), min(int(k) + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def mark_goal(ok):
    return "ok" if ok else "MISSED"


def memory_goal(over_mib):
    goal = GOALS["rss_over_floor_mb"] * 1e6 / 2**20
    return f"+{over_mib:.1f} MiB (goal <= +{goal:.2f} MiB, {GOALS['rss_over_floor_mb']:.0f} MB: {mark_goal(over_mib <= goal)})"


def bench_startup(b, starts):
    """Two starts of each: a first start (a new data folder: its files are made, its holidays
    fetched) and a returning one (the data folder of the start before, as a user's every day)."""
    print(f"== Start to the spoken welcome (median of {starts}, after one warm-up start each) ==")
    kinds = ["floor", "orvane"] + (["baseline"] if b.baseline else [])
    runs = ("first start", "returning start")
    times = {(k, r): [] for k in kinds for r in runs}
    rss = {(k, r): [] for k in kinds for r in runs}
    for i in range(starts + 1):
        for which in kinds:
            appdata = None if which == "floor" else prepared_appdata(b.desk)
            for run in runs:
                app, ms = b.start(which, appdata=appdata)
                time.sleep(2.0)  # what it does right after its first line belongs to "after start"
                if i > 0:
                    times[which, run].append(ms)
                    rss[which, run].append(rss_mib(app.pid))
                app.kill()
    med = {key: statistics.median(v) for key, v in times.items()}
    rss_med = {key: statistics.median(v) for key, v in rss.items()}
    print(f"{'':28}{'Orvane':>10}{'floor':>10}" + (f"{'baseline':>10}" if b.baseline else ""))
    for run in runs:
        ratio = med["orvane", run] / med["floor", run]
        base = f"{med['baseline', run]:>10.1f}" if b.baseline else ""
        print(f"{run + ', ms':28}{med['orvane', run]:>10.1f}{med['floor', run]:>10.1f}{base}"
              f"   ratio {ratio:.2f} (goal <= {GOALS['ratio']}: {mark_goal(ratio <= GOALS['ratio'])})"
              + (f"; baseline ratio {med['baseline', run] / med['floor', run]:.2f}" if b.baseline else ""))
    for run in runs:
        for k in kinds:
            print(f"  {run} of {k}, ms: {' '.join(f'{t:.0f}' for t in times[k, run])}")
    for run in runs:
        over = rss_med["orvane", run] - rss_med["floor", run]
        extra = f"{rss_med['baseline', run]:>10.1f}" if b.baseline else ""
        print(f"{'memory after ' + run + ', MiB':28}{rss_med['orvane', run]:>10.1f}{rss_med['floor', run]:>10.1f}{extra}"
              f"   {memory_goal(over)}")
    print()


def idle_figures(pid, before, after, seconds):
    rows = []
    for tid, (name, sw1, cpu1) in after.items():
        name0, sw0, cpu0 = before.get(tid, (name, 0, 0))
        rows.append((name, tid, sw1 - sw0, (cpu1 - cpu0) / 1e9, tid not in before))
    gone = [before[t][0] for t in before if t not in after]
    return rows, gone


def bench_idle(b, seconds, settle):
    print(f"== Idle over {seconds:.0f} s (both running side by side, {settle:.0f} s after the welcome) ==")
    apps = {}
    for which in ("orvane", "floor"):
        apps[which], _ = b.start(which)
    b.desk.wait_for_window()
    time.sleep(settle)
    before = {k: threads_of(a.pid) for k, a in apps.items()}
    cpu0 = {k: process_cpu_s(a.pid) for k, a in apps.items()}
    time.sleep(seconds)
    after = {k: threads_of(a.pid) for k, a in apps.items()}
    cpu1 = {k: process_cpu_s(a.pid) for k, a in apps.items()}
    for which in ("orvane", "floor"):
        rows, gone = idle_figures(apps[which].pid, before[which], after[which], seconds)
        total_sw = sum(r[2] for r in rows)
        total_cpu = sum(r[3] for r in rows)
        print(f"-- {which}: per thread (wake-ups = voluntary + involuntary context switches)")
        for name, tid, sw, cpu, new in sorted(rows, key=lambda r: -r[2]):
            print(f"   {name:<18}{tid:>8}{sw:>8} wake-ups {sw / seconds:>7.2f}/s  CPU {cpu * 1000:>7.1f} ms"
                  f"{'  (started in the window)' if new else ''}")
        if gone:
            print(f"   ended in the window: {', '.join(gone)}")
        per_s = total_sw / seconds
        cpu_pct = 100 * total_cpu / seconds
        ticks_pct = 100 * (cpu1[which] - cpu0[which]) / seconds
        goals = ""
        if which == "orvane":
            goals = (f"  (goals <= {GOALS['wakeups_per_s']}/s: {mark_goal(per_s <= GOALS['wakeups_per_s'])}; "
                     f"<= {GOALS['cpu_percent']} %: {mark_goal(cpu_pct <= GOALS['cpu_percent'])})")
        print(f"   all threads: {per_s:.2f} wake-ups/s, CPU {cpu_pct:.3f} % of a core "
              f"(clock ticks say {ticks_pct:.2f} %){goals}")
    rss = {k: rss_mib(a.pid) for k, a in apps.items()}
    print(f"   memory at the end of the window: Orvane {rss['orvane']:.1f} MiB, floor {rss['floor']:.1f} MiB: "
          f"{memory_goal(rss['orvane'] - rss['floor'])}")
    for a in apps.values():
        a.kill()
    print()


def bench_sound(build):
    print("== The first sound after a silence (the audio device closed and opened again) ==")
    tool = build / "bin" / "bench_sound_after_silence"
    if not tool.exists():
        print(f"   {tool} is not built")
    else:
        r = subprocess.run([str(tool), "10"], capture_output=True, text=True, timeout=120,
                           env={**os.environ, "SDL_AUDIODRIVER": os.environ.get("SDL_AUDIODRIVER", "dummy")})
        line = [l for l in r.stdout.splitlines() if l.startswith(("first sound", "no "))]
        print("   " + (line[-1] if line else f"no figure (exit {r.returncode})") + " (goal: within 30 ms)")
    print()


def read_trace(path, offset):
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read()
    except FileNotFoundError:
        return []
    lines = data.decode("utf-8", errors="replace").split("\n")[:-1]
    return [(int(l.split(" ", 2)[0]), l.split(" ", 2)[1], (l.split(" ", 2) + [""])[2]) for l in lines]


def bench_keys(b, presses, gap):
    print(f"== Key press to the speech library call ({presses} presses of each key, {gap * 1000:.0f} ms apart) ==")
    trace = b.desk.root / "latency.trace"
    app, _ = b.start("orvane", {"ORVANE_LATENCY_TRACE": str(trace)})
    b.desk.wait_for_window()
    time.sleep(3.0)
    kb = Keyboard(b.desk.display)
    results = []
    try:
        for label, key in KEYS:
            keys = key.split()
            for k in keys:
                kb.press(k, pause=0.2)  # not measured: a first visit (a year loaded, a key code bound)
            time.sleep(0.3)
            inside, e2e, missed = [], [], 0
            for i in range(presses):
                offset = trace.stat().st_size
                sent = time.monotonic_ns()
                kb.press(keys[i % len(keys)], pause=0)
                deadline = time.monotonic() + 2.0
                marks = []
                while time.monotonic() < deadline:
                    marks = read_trace(trace, offset)
                    if any(m[1] == "speech" for m in marks):
                        break
                    time.sleep(0.0005)
                keyed = next((m[0] for m in marks if m[1] == "key"), None)
                spoken = next((m[0] for m in marks if m[1] == "speech"), None)
                if keyed is None or spoken is None:
                    missed += 1
                else:
                    inside.append((spoken - keyed) / 1e6)
                    e2e.append((spoken - sent) / 1e6)
                time.sleep(gap)
            results.append((label, key, inside, e2e, missed))
    finally:
        kb.close()
        app.kill()
    print(f"{'key':<16}{'':6}{'in the program, ms':>30}{'end to end, ms':>30}")
    print(f"{'':22}{'p50':>10}{'p90':>10}{'p99':>10}{'p50':>10}{'p90':>10}{'p99':>10}")
    worst = 0.0
    for label, key, inside, e2e, missed in results:
        p = [percentile(inside, q) for q in (0.5, 0.9, 0.99)] + [percentile(e2e, q) for q in (0.5, 0.9, 0.99)]
        worst = max(worst, p[2], p[5])
        note = f"  ({missed} without speech)" if missed else ""
        print(f"{label:<16}{key:<6}" + "".join(f"{v:>10.2f}" for v in p) + note)
    print(f"worst p99 {worst:.2f} ms (goal < {GOALS['p99_ms']}: {mark_goal(worst < GOALS['p99_ms'])})")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(HERE.parent / "build"), help="the release build folder")
    ap.add_argument("--starts", type=int, default=5)
    ap.add_argument("--idle", type=float, default=60.0, help="seconds of the idle window")
    ap.add_argument("--settle", type=float, default=10.0, help="seconds after the welcome before the idle window")
    ap.add_argument("--presses", type=int, default=100, help="measured presses of each key")
    ap.add_argument("--gap", type=float, default=0.1, help="seconds between presses")
    ap.add_argument("--only", choices=("startup", "idle", "keys", "sound"), action="append")
    ap.add_argument("--baseline", help="another build whose start is measured beside (before and after a change)")
    args = ap.parse_args()
    build = Path(args.build).resolve()
    for name in ("orvane", "bench_floor_frame"):
        if not (build / "bin" / name).exists():
            sys.exit(f"{build / 'bin' / name} is not built: cmake --build {build}")
    only = args.only or ["startup", "idle", "keys", "sound"]
    # Like the public service, the local one keeps each connection for the next request.
    with Desktop() as desk, FakeHolidayService(holiday_list, keep_alive=True) as holidays:
        b = Bench(desk, build, holidays, Path(args.baseline).resolve() if args.baseline else None)
        b.warm_up()
        if "startup" in only:
            bench_startup(b, args.starts)
        if "idle" in only:
            bench_idle(b, args.idle, args.settle)
        if "keys" in only:
            bench_keys(b, args.presses, args.gap)
        if "sound" in only:
            bench_sound(build)


if __name__ == "__main__":
    main()
