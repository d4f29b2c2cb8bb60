#!/usr/bin/env python3
"""What --publish-raw costs kq-log: kq-sim as a KQ630 flat out, kq-log publishing its Euler
frames to mosquitto on 127.0.0.1 at QoS 1, with and without --publish-raw, alternating;
each run's CPU share of one core over its window, then the medians and their difference.

  raw_cost.py BUILD_DIR [--rounds 5] [--seconds 10] [--baud 921600] [--csv]
              [--kq-log PATH]

Not part of the tests.
"""
import argparse, os, signal, statistics, subprocess, sys, tempfile, time

from brokerbench import Broker, end, start_sim, ticks


def run(a, broker, work, raw, n):
    sim, device = start_sim(a.build, "--model", "KQ630", "--flat-out", a.baud)
    args = [a.kq_log, "--port", device, "--baud", a.baud, "--model", "KQ630", "--mqtt",
            f"127.0.0.1:{broker.port}", "--topic", f"cost/{n}", "--qos", "1"]
    if a.csv:
        args += ["--csv", os.path.join(work, f"run{n}.csv")]
    if raw:
        args.append("--publish-raw")
    err = os.path.join(work, f"run{n}.err")
    log = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
    try:
        time.sleep(2)  # connected, streaming
        t0, c0 = time.monotonic(), ticks(log.pid)
        time.sleep(a.seconds)
        share = 100 * (ticks(log.pid) - c0) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - t0)
        log.send_signal(signal.SIGINT)
        log.wait(20)
    finally:
        end(log, sim)
    summary = [l.strip() for l in open(err) if "published" in l or "raw messages" in l]
    return share, summary


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--baud", default="921600")
    ap.add_argument("--csv", action="store_true", help="kq-log writes a CSV log too")
    ap.add_argument("--kq-log", help="another kq-log (default: the build's)")
    a = ap.parse_args()
    a.kq_log = a.kq_log or os.path.join(a.build, "tools/kq-log/kq-log")
    work = tempfile.mkdtemp(prefix="kq-raw-cost-")
    broker = Broker(work, "persistence false\n")
    broker.start()
    shares = {False: [], True: []}
    try:
        n = 0
        for r in range(a.rounds):
            for raw in ((False, True) if r % 2 == 0 else (True, False)):
                share, summary = run(a, broker, work, raw, n)
                n += 1
                shares[raw].append(share)
                print(f"round {r + 1} {'raw   ' if raw else 'no raw'} {share:5.2f} %  "
                      + (summary[0] if summary else "(no summary)"), flush=True)
    finally:
        broker.stop()
    without, with_raw = statistics.median(shares[False]), statistics.median(shares[True])
    print(f"kq-log CPU         without --publish-raw {without:.2f} %, with {with_raw:.2f} % of one"
          f" core (medians of {a.rounds}); raw forwarding adds {with_raw - without:+.2f} %")
    print(f"run                KQ630 flat out at {a.baud} baud, Euler frames at QoS 1"
          f"{', CSV on' if a.csv else ''}, {a.seconds:.0f} s windows")


if __name__ == "__main__":
    main()
