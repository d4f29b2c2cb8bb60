#!/usr/bin/env python3
"""Fleet benchmark: N kq-sim modules flat out, N kq-log processes writing CSV and publishing
to one mosquitto on 127.0.0.1 (a free port, started and stopped here), one mosquitto_sub
counting what arrives by each device's sequence numbers.

  fleet_bench.py BUILD_DIR [--modules 1,8,16,32] [--seconds 20] [--qos 1] [--batch 50]
                 [--baud 921600]

For each fleet size it prints the frames the modules sent and kq-log decoded, the Euler frames
logged (CSV rows) against those that arrived (distinct seq per device, with gaps and repeats),
each kq-log's CPU share, resident memory and wake-ups (voluntary context switches of all its
threads: per second, per 16 ms window frame and per Euler frame), and the broker's CPU share
and messages per second in and out. Not part of the tests.
"""
import argparse, collections, os, re, signal, socket, subprocess, sys, tempfile, time

FRAME_MS = 16  # the window's frame, the pump's cycle
SEQ = re.compile(rb'"seq":(\d+)')
TS = re.compile(rb'"ts":(\d+)')


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    # Threads that ended (a sync of the log's file, say) take their count with them.
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def summary_number(text, pattern):
    m = re.search(pattern, text)
    return int(m.group(1)) if m else 0


def run(a, modules):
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
        out_path = os.path.join(work, "sub.out")
        out = open(out_path, "wb")
        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q",
                                str(a.qos), "-v", "-t", "fleet/+/euler"], stdout=out)
        procs.append(sub)
        time.sleep(0.5)
        sims, logs = [], []
        for i in range(modules):
            s = subprocess.Popen([sim, "--model", "KQ630", "--flat-out", a.baud],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            procs.append(s)
            dev = s.stdout.readline().strip()
            sims.append(s)
            csv = os.path.join(work, f"m{i}.csv")
            err = os.path.join(work, f"m{i}.err")
            args = [log, "--port", dev, "--baud", a.baud, "--model", "KQ630", "--csv", csv,
                    "--mqtt", f"127.0.0.1:{port}", "--topic", f"fleet/{i}", "--qos", str(a.qos)]
            if a.batch:
                args += ["--batch", str(a.batch)]
            p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
            procs.append(p)
            logs.append((p, csv, err))
        time.sleep(2)
        load = os.getloadavg()
        pids = [p.pid for p, _, _ in logs]
        cpu0 = {pid: cpu_seconds(pid) for pid in pids}
        wake0 = {pid: wakeups(pid) for pid in pids}
        broker0 = cpu_seconds(broker.pid)
        t0 = time.time()
        time.sleep(a.seconds)
        dt = time.time() - t0
        cpu = [100 * (cpu_seconds(pid) - cpu0[pid]) / dt for pid in pids]
        wake = [(wakeups(pid) - wake0[pid]) / dt for pid in pids]
        broker_cpu = 100 * (cpu_seconds(broker.pid) - broker0) / dt
        rss = [rss_mb(pid) for pid in pids]
        for s in sims:
            s.send_signal(signal.SIGSTOP)  # the source stops; what is on the line drains
        time.sleep(2)
        for p, _, _ in logs:
            p.send_signal(signal.SIGINT)
        for p, _, _ in logs:
            p.wait(60)
        time.sleep(2)
        sub.terminate()
        sub.wait(10)
        out.close()
        sent = 0
        for s in sims:
            s.send_signal(signal.SIGCONT)
            s.send_signal(signal.SIGINT)
            _, text = s.communicate(timeout=30)
            sent += summary_number(text, r"(\d+) frames generated")
        decoded = euler = messages = 0
        rows = []
        for p, csv, err in logs:
            with open(err) as f:
                text = f.read()
            decoded += summary_number(text, r"(\d+) frames \(")
            euler += summary_number(text, r"\((\d+) Euler\)")
            with open(csv, "rb") as f:
                rows.append(max(sum(1 for _ in f) - 1, 0))
        seqs = collections.defaultdict(list)
        spans = {}  # per device: the first and the last message's time, ms
        device = None
        with open(out_path, "rb") as f:
            for line in f:
                if line.startswith(b"fleet/"):
                    topic, _, line = line.partition(b" ")
                    device = topic
                    messages += 1
                    ts = TS.search(line)
                    if ts:
                        first, _ = spans.get(device, (int(ts.group(1)), 0))
                        spans[device] = (first, int(ts.group(1)))
                m = SEQ.search(line)
                if m and device is not None:
                    seqs[device].append(int(m.group(1)))
        arrived = gaps = repeats = 0
        for numbers in seqs.values():
            distinct = set(numbers)
            arrived += len(distinct)
            repeats += len(numbers) - len(distinct)
            gaps += max(distinct) + 1 - len(distinct)
        logged = sum(rows)
        return {
            "modules": modules, "sent": sent, "decoded": decoded, "logged": logged,
            "euler": euler, "arrived": arrived, "gaps": gaps, "repeats": repeats,
            "devices": len(seqs), "cpu_max": max(cpu), "cpu_mean": sum(cpu) / len(cpu),
            "rss_max": max(rss), "wake": sum(wake) / len(wake), "broker_cpu": broker_cpu,
            # While the frames flowed, from each device's first message to its last.
            "messages_per_s": messages * 1000 / max(sum(b - f for f, b in spans.values()), 1)
            * len(spans), "load": load,
        }
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        broker.terminate()
        broker.wait(10)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--modules", default="1,8,16,32")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--qos", type=int, default=1)
    ap.add_argument("--batch", type=int, default=50)
    ap.add_argument("--baud", default="921600")
    a = ap.parse_args()
    print(f"KQ630 flat out at {a.baud} baud, CSV and MQTT QoS {a.qos}, batch "
          f"{a.batch or 'off'} ms, {a.seconds:.0f} s measured; {os.cpu_count()} cores")
    print("| modules | frames sent | decoded | Euler logged | Euler arrived (gaps, repeats) "
          "| kq-log CPU each (max) | memory each | wake-ups each /s (/frame) "
          "| broker CPU | messages/s in | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for n in [int(x) for x in a.modules.split(",")]:
        r = run(a, n)
        # The broker takes each message once and hands it to one subscriber once.
        rate = r["messages_per_s"]
        print(f"| {n} | {r['sent']} | {r['decoded']} | {r['logged']} | {r['arrived']} "
              f"({r['gaps']}, {r['repeats']}) | {r['cpu_mean']:.2f} % ({r['cpu_max']:.2f} %) "
              f"| {r['rss_max']:.1f} MB | {r['wake']:.0f} ({r['wake'] * FRAME_MS / 1000:.1f}) "
              f"| {r['broker_cpu']:.1f} % | {rate:.0f} | {r['load'][0]:.1f} |", flush=True)
        if r["arrived"] != r["logged"] or r["devices"] != n:
            print(f"  not every Euler frame arrived: {r['devices']} devices heard, "
                  f"{r['logged'] - r['arrived']} frames missing", flush=True)


if __name__ == "__main__":
    sys.exit(main())
