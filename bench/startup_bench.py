#!/usr/bin/env python3
"""Start-up of the program against a bare WebKitGTK window, in one run.

For each of N alternating rounds, starts each program with a fresh data folder
and a pipe in ZANTRO_STARTUP_PROBE_FD, measures the time from exec to the
page's first script, then (after the page settled) the proportional memory
(PSS) of the program and all its child processes. Prints medians and ratios.

    bench/startup_bench.py [rounds]      (needs DISPLAY; scripts/bench runs Xvfb)
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build", "vorlix-zantro")
BARE = os.path.join(ROOT, "build", "bench", "bare_window")
SETTLE_S = 2.0


def descendants(pid):
    out = [pid]
    try:
        children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    except OSError:
        return out
    for c in children:
        out += descendants(int(c))
    return out


def pss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            for line in open(f"/proc/{p}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(binary):
    data = tempfile.mkdtemp(prefix="zantro-bench-")
    read_fd, write_fd = os.pipe()
    env = dict(os.environ, XDG_DATA_HOME=data, ZANTRO_STARTUP_PROBE_FD=str(write_fd))
    start = time.monotonic()
    proc = subprocess.Popen([binary], env=env, pass_fds=(write_fd,), start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    line = os.read(read_fd, 64).decode().strip()
    os.close(read_fd)
    first_script_s = int(line) / 1e6 - start
    time.sleep(SETTLE_S)
    memory = pss_kib(proc.pid)
    os.killpg(proc.pid, signal.SIGTERM)
    proc.wait(timeout=10)
    shutil.rmtree(data, ignore_errors=True)
    return first_script_s, memory


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    results = {"program": [], "bare": []}
    one_run(BARE)  # warm the file cache for both
    one_run(PROGRAM)
    for _ in range(rounds):
        results["bare"].append(one_run(BARE))
        results["program"].append(one_run(PROGRAM))
    med = {k: (statistics.median(t for t, _ in v), statistics.median(m for _, m in v)) for k, v in results.items()}
    for k in ("bare", "program"):
        print(f"{k:8s} first script {med[k][0]*1000:7.1f} ms   PSS {med[k][1]/1024:7.1f} MiB")
    print(f"ratio    first script {med['program'][0]/med['bare'][0]:.2f}x   PSS {med['program'][1]/med['bare'][1]:.2f}x")


if __name__ == "__main__":
    main()
