#!/usr/bin/env python3
"""Start-up of the program against a bare WebKitGTK window, in one run.

For each of N alternating rounds, starts each program with a fresh data folder
and a pipe in ZANTRO_STARTUP_PROBE_FD, measures the time from exec to the
page's first script, then (after the page settled) the proportional memory
(PSS) of the program and all its child processes. Prints medians and ratios.

With --breakdown it also splits each sample by process and by kind of
mapping (malloc and other anonymous memory, the JIT's executable memory,
code, read-only and relocated file data, shared buffers) and prints the
medians side by side, so a difference can be traced to the process and the
kind of memory that holds it.

    bench/startup_bench.py [rounds] [--breakdown]   (needs DISPLAY; scripts/bench runs Xvfb)
"""
import os, re, shutil, signal, statistics, subprocess, sys, tempfile, time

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


KINDS = ("anon", "jit", "code", "file data", "shared", "other")


def mapping_kind(name, perms):
    """The kind of one smaps mapping, from its name and permissions."""
    if name in ("", "[heap]") or name.startswith("[stack") or name.startswith("[anon"):
        # glibc's heaps and large blocks, JavaScriptCore's heap, thread stacks;
        # under software GL also the compositor's textures.
        return "jit" if "x" in perms else "anon"
    if name.startswith(("/memfd:", "/dev/shm", "/SYSV", "/dev/dri")):
        return "shared"
    if name.startswith("/"):
        return "code" if "x" in perms else "file data"
    return "other"


def process_role(pid, root):
    if pid == root:
        return "window"
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")).removeprefix("WebKit")
    except OSError:
        return "?"


def pss_by_kind(root):
    """{(process role, kind): PSS KiB} over the program and its children."""
    out = {}
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+ ?(.*)$")
    for p in descendants(root):
        role = process_role(p, root)
        kind = "other"
        try:
            for line in open(f"/proc/{p}/smaps"):
                m = header.match(line)
                if m:
                    kind = mapping_kind(m.group(2).strip(), m.group(1))
                elif line.startswith("Pss:"):
                    key = (role, kind)
                    out[key] = out.get(key, 0) + int(line.split()[1])
        except OSError:
            pass
    return out


def print_breakdown(samples):
    """Medians per process and kind, the bare window beside the program."""
    roles = sorted({r for runs in samples.values() for s in runs for r, _ in s}, key=lambda r: (r != "window", r))
    print(f"\n{'MiB (median PSS)':24s}{'bare':>8s}{'program':>9s}{'diff':>8s}")
    for role in roles:
        for kind in KINDS:
            med = {k: statistics.median(s.get((role, kind), 0) for s in runs) / 1024 for k, runs in samples.items()}
            if max(med.values()) < 0.5:
                continue
            print(f"{role + ' ' + kind:24s}{med['bare']:8.1f}{med['program']:9.1f}{med['program'] - med['bare']:+8.1f}")


def one_run(binary, breakdown=False):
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
    kinds = pss_by_kind(proc.pid) if breakdown else None
    os.killpg(proc.pid, signal.SIGTERM)
    proc.wait(timeout=10)
    shutil.rmtree(data, ignore_errors=True)
    return first_script_s, memory, kinds


def main():
    args = [a for a in sys.argv[1:] if a != "--breakdown"]
    breakdown = len(args) < len(sys.argv) - 1
    rounds = int(args[0]) if args else 5
    results = {"program": [], "bare": []}
    one_run(BARE)  # warm the file cache for both
    one_run(PROGRAM)
    for _ in range(rounds):
        results["bare"].append(one_run(BARE, breakdown))
        results["program"].append(one_run(PROGRAM, breakdown))
    med = {k: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v)) for k, v in results.items()}
    for k in ("bare", "program"):
        print(f"{k:8s} first script {med[k][0]*1000:7.1f} ms   PSS {med[k][1]/1024:7.1f} MiB")
    print(f"ratio    first script {med['program'][0]/med['bare'][0]:.2f}x   PSS {med['program'][1]/med['bare'][1]:.2f}x")
    if breakdown:
        print_breakdown({k: [r[2] for r in v] for k, v in results.items()})


if __name__ == "__main__":
    main()
