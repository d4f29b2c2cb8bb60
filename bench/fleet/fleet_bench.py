#!/usr/bin/env python3
"""Fleet benchmark: N kq-sim modules flat out, N kq-log processes publishing to one
mosquitto on 127.0.0.1, one mosquitto_sub counting what arrives.

  fleet_bench.py BUILD_DIR [--modules 8] [--seconds 20] [--qos 1] [--batch 0] [--baud 921600]

Prints, per run: Euler frames logged (CSV rows) against frames the subscriber got,
and each kq-log's CPU share and resident memory. Not part of the tests.
"""
import argparse, json, os, signal, socket, subprocess, sys, tempfile, time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--modules", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--qos", type=int, default=1)
    ap.add_argument("--batch", type=int, default=0)
    ap.add_argument("--baud", default="921600")
    a = ap.parse_args()
    sim = os.path.join(a.build, "tools/kq-sim/kq-sim")
    log = os.path.join(a.build, "tools/kq-log/kq-log")
    work = tempfile.mkdtemp(prefix="kq-fleet-")
    port = free_port()
    conf = os.path.join(work, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n"
                "max_queued_messages 1000000\nmax_inflight_messages 0\n")
    broker = subprocess.Popen(["mosquitto", "-c", conf], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    procs = []
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        out = open(os.path.join(work, "sub.out"), "w")
        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q",
                                str(a.qos), "-t", "fleet/+/euler"], stdout=out)
        time.sleep(0.5)
        sims, logs = [], []
        for i in range(a.modules):
            s = subprocess.Popen([sim, "--model", "KQ630", "--flat-out", a.baud],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            dev = s.stdout.readline().strip()
            sims.append(s)
            csv = os.path.join(work, f"m{i}.csv")
            args = [log, "--port", dev, "--baud", a.baud, "--model", "KQ630", "--csv", csv,
                    "--mqtt", f"127.0.0.1:{port}", "--topic", f"fleet/{i}", "--qos", str(a.qos)]
            if a.batch:
                args += ["--batch", str(a.batch)]
            logs.append((subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                          stderr=open(os.path.join(work, f"m{i}.err"), "w")), csv))
        procs = sims + [p for p, _ in logs] + [sub]
        time.sleep(2)
        start = {p.pid: cpu_seconds(p.pid) for p, _ in logs}
        t0 = time.time()
        time.sleep(a.seconds)
        dt = time.time() - t0
        cpu = {p.pid: 100 * (cpu_seconds(p.pid) - start[p.pid]) / dt for p, _ in logs}
        rss = {p.pid: rss_mb(p.pid) for p, _ in logs}
        for s in sims:
            s.send_signal(signal.SIGSTOP)  # the source stops; what is on the line drains
        time.sleep(2)
        for p, _ in logs:
            p.send_signal(signal.SIGINT)
        for p, _ in logs:
            p.wait(30)
        time.sleep(2)
        sub.terminate()
        sub.wait(10)
        out.close()
        rows = 0
        for _, csv in logs:
            with open(csv) as f:
                rows += max(sum(1 for _ in f) - 1, 0)
        got = 0
        with open(os.path.join(work, "sub.out")) as f:
            for line in f:
                line = line.strip()
                if not line:
                    continue
                msg = json.loads(line)
                got += len(msg) if isinstance(msg, list) else 1
        print(f"modules            {a.modules} x KQ630 flat out at {a.baud} baud, {a.seconds:.0f} s,"
              f" QoS {a.qos}, batch {a.batch or 'off'} ms")
        print(f"Euler frames       {rows} logged, {got} received by the subscriber"
              f" ({100 * got / rows if rows else 0:.3f} %)")
        print(f"kq-log CPU         max {max(cpu.values()):.1f} %, mean"
              f" {sum(cpu.values()) / len(cpu):.1f} % of one core")
        print(f"kq-log memory      max {max(rss.values()):.1f} MB resident")
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
        broker.terminate()
        broker.wait(10)


if __name__ == "__main__":
    sys.exit(main())
