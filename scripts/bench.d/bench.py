#!/usr/bin/env python3
"""Start-up, memory and idle benchmark of the agent beside two Tk references, and a soak of the reporting
loop. Run through scripts/bench, which builds first; see the README's section "Benchmark".

Under one Xvfb the programs start alternately, RUNS times each: the bare Tk window, the agent's main window
drawn by a plain Tcl script, the agent as it starts every day (its configuration folder made by one start
before the runs) and the agent at a new user's first start (a new configuration folder each time: the
configuration file is written and the packaged logo copied, each flushed to the disk). For each start it measures the time from the start of
the process to the MapNotify of its first top-level window (an X client of ours watches the root window),
then, after one second to settle, the CPU time over IDLE seconds, and at the end the peak resident memory
(VmHWM), the threads and the open files. The table shows medians and the ratios against the references.
"""
import ctypes
import ctypes.util
import http.server
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("QUORVEL_BENCH_BUILD", os.path.join(TOP, "build"))
AGENT = os.environ.get("QUORVEL_BENCH_AGENT", os.path.join(BUILD, "quorvel"))
RUNS = int(os.environ.get("QUORVEL_BENCH_RUNS", "5"))
IDLE = float(os.environ.get("QUORVEL_BENCH_IDLE", "20"))
SOAK_CYCLES = int(os.environ.get("QUORVEL_BENCH_SOAK_CYCLES", "2000"))
WISH = shutil.which("wish8.6") or "wish8.6"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# --- X: waiting for a window to be mapped ------------------------------------------------------------------

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


class XEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int), ("pad", ctypes.c_long * 20)]


class MapWatch:
    """Watches the root window of the display for the first top-level window that is mapped."""

    def __init__(self, display):
        self.dpy = None
        for _ in range(5):  # a busy server may turn a connection away for a moment
            self.dpy = x11.XOpenDisplay(display.encode())
            if self.dpy:
                break
            time.sleep(0.2)
        if not self.dpy:
            raise SystemExit("bench: cannot open display " + display)
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(self.dpy, 1)  # drop what came before

    def wait(self, timeout):
        end = time.perf_counter() + timeout
        event = XEvent()
        while True:
            while x11.XPending(self.dpy):
                x11.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == MAP_NOTIFY and not event.override_redirect:
                    return time.perf_counter()
            left = end - time.perf_counter()
            if left <= 0:
                return None
            select.select([x11.XConnectionNumber(self.dpy)], [], [], left)

    def close(self):
        x11.XCloseDisplay(self.dpy)


# --- /proc ---------------------------------------------------------------------------------------------------

def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User and system time of the process, its ended threads included (in clock ticks of 10 ms)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def cpu_ms_of_threads(pid):
    """The CPU time of the process's threads alive now, in ms, to the nanosecond (schedstat)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e6


PERF = shutil.which("perf")


def idle_cpu_percent(pid, seconds):
    """The CPU the process takes over `seconds`, by perf's task clock (every thread, also those started
    meanwhile) where perf can attach, else by the coarser clock ticks."""
    if PERF:
        started = time.perf_counter()
        done = subprocess.run([PERF, "stat", "-x,", "-e", "task-clock", "-p", str(pid), "--", "sleep", str(seconds)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        took = time.perf_counter() - started
        for line in done.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock") and fields[0].replace(".", "", 1).isdigit():
                return float(fields[0]) / 1000 / took * 100
    cpu_before, t_before = cpu_seconds(pid), time.perf_counter()
    time.sleep(seconds)
    return (cpu_seconds(pid) - cpu_before) / (time.perf_counter() - t_before) * 100


def snapshot(pid):
    return {"rss": status_field(pid, "VmRSS") / 1024, "hwm": status_field(pid, "VmHWM") / 1024,
            "threads": status_field(pid, "Threads"), "files": len(os.listdir(f"/proc/{pid}/fd"))}


def settled_snapshot(pid, seconds=2.5):
    """What the process holds between two report cycles: samples over more than one cycle, the fewest
    threads and open files (a request in flight holds a socket) and the median of the memory figures.
    Anonymous memory (RssAnon) is what a leak grows; the resident total also counts library pages the
    kernel may drop and read again when memory is short."""
    samples = []
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        facts = snapshot(pid)
        facts["anon"] = status_field(pid, "RssAnon") / 1024
        samples.append(facts)
        time.sleep(0.1)
    return {"rss": statistics.median(f["rss"] for f in samples), "anon": statistics.median(f["anon"] for f in samples),
            "threads": min(f["threads"] for f in samples), "files": min(f["files"] for f in samples)}


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# --- the agent's configuration -------------------------------------------------------------------------------

def agent_home(settings):
    """A new user's LOCALAPPDATA with the given settings; the packaged logo is copied at the first start."""
    home = tempfile.mkdtemp(prefix="quorvel-bench-")
    os.makedirs(os.path.join(home, "Velisto_Quorvel"))
    with open(os.path.join(home, "Velisto_Quorvel", "agent_config.ini"), "w") as f:
        f.write("[settings]\n" + "".join(f"{k} = {v}\n" for k, v in settings.items()))
    return home


# Reports go to a port where nothing listens (refused at once) and no lookup leaves the machine: the start
# and idle figures are the agent's own, not the network's.
IDLE_SETTINGS = {"server_mode": "custom", "server_url": "http://127.0.0.1:9/status", "api_key": "bench",
                 "language": "en", "auto_update_check": "False", "auto_captive_portal_check": "False",
                 "update_manifest_url": "http://127.0.0.1:9/manifest.json"}


# --- one start ------------------------------------------------------------------------------------------------

def start_until_mapped(name, argv, env, display):
    """Starts a program and waits for its first top-level window. Returns the running process, the time from
    its start to the map in ms and the CPU its threads took until then; a program that maps no window within
    30 s is stopped and ends the bench."""
    watch = MapWatch(display)
    start = time.perf_counter()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               cwd=os.path.dirname(AGENT))
    try:
        mapped = watch.wait(30)
        cpu_to_map = cpu_ms_of_threads(process.pid)
        if mapped is None:
            raise SystemExit(f"bench: {name} mapped no window within 30 s")
    except BaseException:
        stop(process)
        raise
    finally:
        watch.close()
    return process, (mapped - start) * 1000, cpu_to_map


def measure(name, argv, env, display):
    process, map_ms, cpu_to_map = start_until_mapped(name, argv, env, display)
    try:
        time.sleep(1)
        cpu_pct = idle_cpu_percent(process.pid, IDLE)
        facts = snapshot(process.pid)
    finally:
        stop(process)
    facts["map_ms"] = map_ms
    facts["map_cpu_ms"] = cpu_to_map
    facts["cpu_pct"] = cpu_pct
    return facts


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("bench: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def table(results):
    med = {name: {key: statistics.median(run[key] for run in runs) for key in runs[0]}
           for name, runs in results.items()}
    bare, plain, agent, first = med["bare Tk"], med["plain Tcl"], med["agent"], med["agent, first start"]
    rows = [("start to map (ms)", "map_ms", "{:.0f}", 1.5, 1.1), ("CPU to map (ms)", "map_cpu_ms", "{:.0f}", None, None),
            ("peak memory (MiB)", "hwm", "{:.1f}", 2.0, None),
            ("idle CPU (%)", "cpu_pct", "{:.3f}", 1.2, None), ("threads", "threads", "{:.0f}", None, None),
            ("open files", "files", "{:.0f}", None, None)]
    load = os.getloadavg()[0]
    lines = [f"medians of {RUNS} alternating runs, idle CPU over {IDLE:.0f} s, load average {load:.1f} "
             f"on {os.cpu_count()} CPUs at the end",
             "| measure | bare Tk | plain Tcl | agent | agent / bare | agent / plain | first start | first / bare |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for label, key, fmt, bare_target, plain_target in rows:
        def cell(value, target):
            text = f"{value:.2f}"
            return text if target is None else text + (" ok" if value <= target else f" > {target}")
        lines.append(f"| {label} | {fmt.format(bare[key])} | {fmt.format(plain[key])} | {fmt.format(agent[key])} | "
                     f"{cell(ratio(agent[key], bare[key]), bare_target)} | "
                     f"{cell(ratio(agent[key], plain[key]), plain_target)} | {fmt.format(first[key])} | "
                     f"{cell(ratio(first[key], bare[key]), bare_target)} |")
    return "\n".join(lines)


# --- the soak -------------------------------------------------------------------------------------------------

class Backend(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), BackendHandler)
        self.reports = 0
        self.polls = 0
        self.changed = threading.Condition()

    def count(self, what):
        with self.changed:
            setattr(self, what, getattr(self, what) + 1)
            self.changed.notify_all()

    def wait_for_reports(self, count, timeout):
        with self.changed:
            return self.changed.wait_for(lambda: self.reports >= count, timeout)


class BackendHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="text/plain"):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.server.count("reports")
        self.answer(200, "OK")

    def do_GET(self):
        if "action=get_commands" in self.path:
            self.server.count("polls")
            self.answer(200, "null", "application/json")
        else:
            self.answer(404, "not found")


def soak(display):
    backend = Backend()
    threading.Thread(target=backend.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{backend.server_address[1]}"
    settings = dict(IDLE_SETTINGS, server_url=url + "/status", report_interval_seconds="1",
                    update_manifest_url=url + "/manifest.json")
    home = agent_home(settings)
    env = dict(os.environ, DISPLAY=display, LOCALAPPDATA=home)
    process = subprocess.Popen([AGENT], env=env, cwd=os.path.dirname(AGENT), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    warm_up = 20
    try:
        if not backend.wait_for_reports(warm_up, 120):
            raise SystemExit("bench: the agent sent no reports to the soak backend")
        before = settled_snapshot(process.pid)
        started = time.perf_counter()
        if not backend.wait_for_reports(warm_up + SOAK_CYCLES, SOAK_CYCLES * 3 + 60):
            raise SystemExit(f"bench: only {backend.reports} reports in the soak")
        after = settled_snapshot(process.pid)
        took = time.perf_counter() - started
    finally:
        stop(process)
        backend.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    lines = [f"soak: {SOAK_CYCLES} report cycles at report_interval_seconds = 1 ({took:.0f} s), "
             f"{backend.polls} command polls",
             "| measure | after warm-up | after the soak | change | target |", "|---|---:|---:|---:|---|"]
    anon_change = after["anon"] - before["anon"]
    lines.append(f"| anonymous memory (MiB) | {before['anon']:.2f} | {after['anon']:.2f} | {anon_change:+.2f} | "
                 f"within 1 MiB: {'ok' if abs(anon_change) <= 1 else 'missed'} |")
    lines.append(f"| resident memory (MiB) | {before['rss']:.2f} | {after['rss']:.2f} | "
                 f"{after['rss'] - before['rss']:+.2f} | (library pages come and go) |")
    for key, label in (("threads", "threads"), ("files", "open files")):
        change = after[key] - before[key]
        lines.append(f"| {label} | {before[key]} | {after[key]} | {change:+d} | flat: "
                     f"{'ok' if change == 0 else 'missed'} |")
    return "\n".join(lines)


def main():
    if not os.access(AGENT, os.X_OK):
        raise SystemExit("bench: no agent at " + AGENT)
    # An interrupted bench still ends what it started (the finally clauses below).
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    # The programs measured (and the X server drawing for them) are children of this process: a higher
    # priority, where allowed, keeps builds running beside the bench from showing in the figures.
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -10)
    except OSError:
        pass
    xvfb, display = start_xvfb()
    homes = []
    try:
        env = dict(os.environ, DISPLAY=display)
        programs = [("bare Tk", [WISH, os.path.join(HERE, "bare_window.tcl")]),
                    ("plain Tcl", [WISH, os.path.join(HERE, "main_window.tcl"),
                                   os.path.join(os.path.dirname(AGENT), "Logo.png")]),
                    ("agent", [AGENT]), ("agent, first start", [AGENT])]
        results = {name: [] for name, _ in programs}
        # The everyday start: a configuration folder that one start has set up (the agent maps its window once
        # its configuration file and logo are in place).
        homes.append(agent_home(IDLE_SETTINGS))
        everyday = dict(env, LOCALAPPDATA=homes[0])
        stop(start_until_mapped("the agent's setting-up start", [AGENT], everyday, display)[0])
        for run in range(RUNS if RUNS > 0 else 0):
            for name, argv in programs:
                run_env = env
                if name == "agent":
                    run_env = everyday
                elif name == "agent, first start":
                    homes.append(agent_home(IDLE_SETTINGS))
                    run_env = dict(env, LOCALAPPDATA=homes[-1])
                facts = measure(name, argv, run_env, display)
                results[name].append(facts)
                print(f"run {run + 1} {name}: map {facts['map_ms']:.0f} ms ({facts['map_cpu_ms']:.0f} ms CPU), peak {facts['hwm']:.1f} MiB, "
                      f"idle CPU {facts['cpu_pct']:.2f} %, {facts['threads']} threads, {facts['files']} files",
                      file=sys.stderr, flush=True)
        if RUNS > 0:
            print(table(results), flush=True)
        if SOAK_CYCLES > 0:
            if RUNS > 0:
                print(flush=True)
            print(soak(display), flush=True)
    finally:
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
