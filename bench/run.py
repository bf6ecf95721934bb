#!/usr/bin/env python3
"""Side-by-side benchmark of the desktop program against a bare WebKitGTK view
(default and cheapest engine settings) and Chromium in app mode, all showing the
demo service's "/dashboard" on loopback.

Every run starts on a fresh Xvfb screen with a scratch HOME (so a fresh profile)
and is timed the same way: from the moment before the contender is started to
the service's log time of the dashboard's "loaded" report. Then, for the whole
process tree (the started process, its descendants and its session):

- memory 5 s after load: the sum of Rss and of Pss from /proc/PID/smaps_rollup;
- CPU time (user + system, reaped children included) over the idle time after
  that, 30 s by default;
- the number of processes, 5 s after load.

Runs are interleaved (one of each contender per round, the order rotated every
round). Use bench/run, which builds the Release program and the bare view and
runs this inside a network namespace of its own.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time
from dataclasses import asdict, dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

from harness import Display, Home, Scratch, Service, base_environment  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
PROGRAM_NAME = "fernwhistle"


# ---- contenders -----------------------------------------------------------------------------

@dataclass
class Contender:
    name: str
    title: str
    argv: list


def contenders(build_dir, service):
    dashboard = service.url("/dashboard")
    bare_view = str(build_dir / "bench" / "fwh_bare_view")
    return [
        Contender(PROGRAM_NAME, "Fernwhistle (Release)", [str(build_dir / "fernwhistle" / "fernwhistle")]),
        Contender("bare-default", "bare WebKitGTK view, default settings", [bare_view, dashboard]),
        Contender("bare-cheap", "bare WebKitGTK view, cheapest settings", [bare_view, "--cheap", dashboard]),
        Contender("chromium", "Chromium app mode", "CHROMIUM"),  # argv made per run (profile folder)
    ]


def chromium_argv(profile, url):
    return ["chromium", f"--user-data-dir={profile}", "--no-first-run", "--no-sandbox", "--disable-gpu",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-quic", "--window-size=1280,800", "--window-position=320,140", f"--app={url}"]


# ---- the process tree, from /proc ----------------------------------------------------------------

@dataclass
class Stat:
    pid: int
    ppid: int
    session: int
    start: int       # start time in ticks since boot: with pid, names one process
    cpu_ticks: int   # utime + stime + cutime + cstime
    name: str


def read_stat(pid):
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    # fields[0] is the state (field 3 of proc(5)); the rest follow from there.
    return Stat(pid=pid, ppid=int(fields[1]), session=int(fields[3]), start=int(fields[19]),
                cpu_ticks=sum(int(fields[i]) for i in (11, 12, 13, 14)), name=name)


def all_stats():
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read_stat(int(entry))
            if stat:
                stats[stat.pid] = stat
    return stats


def process_tree(root):
    """Stats of root, every descendant and every process of root's session."""
    stats = all_stats()
    if root not in stats:
        return []
    session = stats[root].session
    children = {}
    for stat in stats.values():
        children.setdefault(stat.ppid, []).append(stat.pid)
    found = {root}
    queue = [root]
    while queue:
        for child in children.get(queue.pop(), []):
            if child not in found:
                found.add(child)
                queue.append(child)
    found |= {pid for pid, stat in stats.items() if stat.session == session}
    return [stats[pid] for pid in sorted(found)]


def memory_of_process(pid):
    """(Rss, Pss) in KiB of one process; zeros once it is gone."""
    rss = pss = 0
    try:
        lines = Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return 0, 0
    for line in lines:
        key, _, value = line.partition(":")
        if key == "Rss":
            rss = int(value.split()[0])
        elif key == "Pss":
            pss = int(value.split()[0])
    return rss, pss


def memory_of(tree):
    """(Rss, Pss) in KiB, summed over the tree, and Pss per pid."""
    each = {stat.pid: memory_of_process(stat.pid) for stat in tree}
    return sum(m[0] for m in each.values()), sum(m[1] for m in each.values()), {p: m[1] for p, m in each.items()}


def cpu_of(tree):
    return {(stat.pid, stat.start): stat.cpu_ticks for stat in tree}


def cpu_between(before, after):
    """CPU seconds the tree spent between two snapshots (processes new since count whole)."""
    ticks = sum(value - before.get(key, 0) for key, value in after.items())
    return ticks / TICK


# ---- one run ------------------------------------------------------------------------------------

@dataclass
class Run:
    contender: str
    round: int
    loaded_ms: float = None
    rss_mb: float = None
    pss_mb: float = None
    idle_cpu_ms: float = None
    startup_cpu_ms: float = None   # CPU of the tree from start to the memory sample
    processes: int = None
    names: list = field(default_factory=list)
    detail: list = field(default_factory=list)  # per process: name, Pss MB, start-up and idle CPU ms
    loadavg: list = field(default_factory=list)
    error: str = None


def spawn(argv, env, log):
    def child_setup():
        # Dies with the benchmark; leads its own session, so the tree is findable.
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)
    with open(log, "ab") as output:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                preexec_fn=child_setup, start_new_session=True)


def stop(process, tree):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(5)
    # Whatever of the tree left the session goes too.
    for stat in tree:
        current = read_stat(stat.pid)
        if current and current.start == stat.start:
            try:
                os.kill(stat.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def sleep_until(wall_time):
    remaining = wall_time - time.time()
    if remaining > 0:
        time.sleep(remaining)


def run_once(contender, round_number, service, settle, idle, logs, measure=True):
    run = Run(contender.name, round_number, loadavg=Path("/proc/loadavg").read_text().split(" ", 3)[:3])
    display = Display().start()
    home = Home().start()
    scratch = Scratch("bench")
    process = None
    tree = []
    try:
        env = dict(home.env, **display.env)
        argv = contender.argv
        if argv == "CHROMIUM":
            argv = chromium_argv(scratch.path / "profile", service.url("/dashboard"))
        mark = service.mark()
        started = time.time()
        process = spawn(argv, env, logs / f"{contender.name}-{round_number}.log")
        report = service.wait_request(lambda r: r.path == "/__report" and r.query.get("loaded") == "1",
                                      timeout=60, since=mark)
        run.loaded_ms = round((report.time - started) * 1000, 1)
        if not measure:
            return run
        sleep_until(report.time + settle)
        tree = process_tree(process.pid)
        rss, pss, pss_each = memory_of(tree)
        before = cpu_of(tree)
        run.rss_mb, run.pss_mb = round(rss / 1024, 1), round(pss / 1024, 1)
        run.processes = len(tree)
        run.names = sorted(stat.name for stat in tree)
        run.startup_cpu_ms = round(sum(before.values()) / TICK * 1000)
        sleep_until(report.time + settle + idle)
        later = process_tree(process.pid)
        tree += later
        after = cpu_of(later)
        run.idle_cpu_ms = round(cpu_between(before, after) * 1000)
        for stat in tree[:len(tree) - len(later)] + [s for s in later if (s.pid, s.start) not in before]:
            key = (stat.pid, stat.start)
            run.detail.append([stat.name, round(pss_each.get(stat.pid, 0) / 1024, 1),
                               round(before.get(key, 0) / TICK * 1000),
                               round((after.get(key, before.get(key, 0)) - before.get(key, 0)) / TICK * 1000)])
    except Exception as error:  # one failed run is reported, the others go on
        run.error = f"{type(error).__name__}: {error}"
    finally:
        if process:
            stop(process, tree or process_tree(process.pid))
        home.stop()
        display.stop()
        scratch.cleanup()
    return run


# ---- the table ----------------------------------------------------------------------------------

METRICS = [
    ("loaded_ms", "time to dashboard loaded", "ms"),
    ("pss_mb", "tree PSS, 5 s after load", "MB"),
    ("rss_mb", "tree RSS, 5 s after load", "MB"),
    ("idle_cpu_ms", "tree CPU over the idle time", "ms"),
    ("startup_cpu_ms", "tree CPU, start to 5 s after load", "ms"),
    ("processes", "processes", ""),
]

TARGETS = {  # metric: {contender: the highest ratio of the program's median to theirs}
    "loaded_ms": {"chromium": 1.0, "bare-default": 1.1},
    "pss_mb": {"chromium": 0.8},
    "idle_cpu_ms": {"chromium": 0.5},
}


def summary(values):
    return min(values), statistics.median(values), max(values)


def number(value):
    if value is None:
        return "-"
    return f"{value:.0f}" if abs(value) >= 100 or float(value).is_integer() else f"{value:.1f}"


def report(runs, names, idle):
    lines = []
    good = {name: [r for r in runs if r.contender == name and r.error is None] for name in names}
    medians = {}
    width = max(len(n) for n in names) + 2
    for key, title, unit in METRICS:
        label = title.replace("the idle time", f"{idle:.0f} s idle")
        lines.append(f"{label}{' (' + unit + ')' if unit else ''}")
        lines.append(f"  {'':{width}}{'min':>8}{'median':>8}{'max':>8}   runs")
        for name in names:
            values = [getattr(r, key) for r in good[name] if getattr(r, key) is not None]
            if not values:
                lines.append(f"  {name:{width}}{'-':>8}{'-':>8}{'-':>8}   0")
                continue
            low, middle, high = summary(values)
            medians[(key, name)] = middle
            all_values = " ".join(number(v) for v in values)
            lines.append(f"  {name:{width}}{number(low):>8}{number(middle):>8}{number(high):>8}   {all_values}")
        lines.append("")
    lines.append(f"Ratios of {PROGRAM_NAME}'s median to each other contender's (target in brackets)")
    others = [n for n in names if n != PROGRAM_NAME]
    lines.append(f"  {'':26}" + "".join(f"{n:>14}" for n in others))
    for key, title, _ in METRICS:
        if key == "processes" or (key, PROGRAM_NAME) not in medians:
            continue
        cells = []
        for other in others:
            theirs = medians.get((key, other))
            if not theirs:
                cells.append(f"{'-':>14}")
                continue
            ratio = medians[(key, PROGRAM_NAME)] / theirs
            target = TARGETS.get(key, {}).get(other)
            mark = "" if target is None else (f" (<={target})" if ratio <= target else f" (>{target}!)")
            cells.append(f"{ratio:.2f}{mark}".rjust(14))
        lines.append(f"  {key:26}" + "".join(cells))
    failed = [r for r in runs if r.error]
    if failed:
        lines.append("")
        lines.append("Failed runs:")
        lines += [f"  {r.contender} round {r.round}: {r.error}" for r in failed]
    lines.append("")
    lines.append("Processes of each contender (last run):")
    for name in names:
        if good[name]:
            lines.append(f"  {name}: {', '.join(good[name][-1].names)}")
    return "\n".join(lines)


# ---- main ---------------------------------------------------------------------------------------

def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=Path, default=SOURCE_DIR / "build" / "bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds from load to the memory sample")
    parser.add_argument("--idle", type=float, default=30.0, help="seconds of idleness measured after that")
    parser.add_argument("--only", help="comma-separated contenders (default: all)")
    parser.add_argument("--no-warm-up", action="store_true", help="skip the untimed first start of each")
    parser.add_argument("--json", type=Path, help="also write every run here")
    parser.add_argument("--detail", action="store_true", help="print each run's processes")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    logs = Scratch("bench-logs")
    with Service() as service:
        chosen = contenders(arguments.build_dir, service)
        if arguments.only:
            wanted = arguments.only.split(",")
            chosen = [c for c in chosen if c.name in wanted]
        names = [c.name for c in chosen]
        print(f"{len(chosen)} contenders x {arguments.rounds} rounds, on {os.cpu_count()} cores; "
              f"load average {' '.join(Path('/proc/loadavg').read_text().split()[:3])}", flush=True)
        if not arguments.no_warm_up:
            # Once each, untimed: every contender then starts with its files in the page cache.
            for contender in chosen:
                run_once(contender, 0, service, arguments.settle, arguments.idle, logs.path, measure=False)
        runs = []
        for round_number in range(1, arguments.rounds + 1):
            shift = (round_number - 1) % len(chosen)
            for contender in chosen[shift:] + chosen[:shift]:
                run = run_once(contender, round_number, service, arguments.settle, arguments.idle, logs.path)
                runs.append(run)
                status = run.error or (f"loaded {number(run.loaded_ms)} ms, PSS {number(run.pss_mb)} MB, "
                                       f"idle CPU {number(run.idle_cpu_ms)} ms, {run.processes} processes")
                print(f"round {round_number} {contender.name:14} {status}  [load {' '.join(run.loadavg)}]",
                      flush=True)
                if arguments.detail:
                    for name, pss, startup, idle in run.detail:
                        print(f"    {name:18} PSS {pss:6.1f} MB  CPU to sample {startup:6d} ms  idle {idle:5d} ms")
        if arguments.json:
            arguments.json.write_text(json.dumps([asdict(r) for r in runs], indent=1))
        print()
        print(report(runs, names, arguments.idle))
    if any(r.error for r in runs):
        print(f"\nLogs of the runs kept in {logs.path}")
        return 1
    logs.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
