#!/usr/bin/env python3
"""Frames across a broker restart: kq-sim as a KQ630 flat out, kq-log publishing every Euler
frame at QoS 1 to mosquitto on 127.0.0.1 (persistent, so a subscriber's session outlives
the restart), a mosquitto_sub with a lasting session counting every `seq`. Mid-run the
broker is ended for each outage in turn and started again on the same port.

  restart_loss.py BUILD_DIR [--outages 2,5,10] [--spool] [--baud 921600] [--kq-log PATH]

Prints per outage: frames kq-log took, how many distinct seq arrived, which are missing,
what kq-log's summary counted as dropped, and how long after the broker listened again
kq-log was publishing. Not part of the tests.
"""
import argparse, json, os, signal, subprocess, sys, tempfile, time

from brokerbench import Broker, end, start_sim, wait_for


def lines(path):
    with open(path) as f:
        return f.read().count("\n")


def run(a, work, outage, n):
    db = os.path.join(work, f"db{n}")
    os.makedirs(db)
    broker = Broker(work, f"persistence true\npersistence_location {db}/\n"
                    "max_queued_messages 0\nlog_dest stderr\nlog_type all\n")
    broker.start()
    topic = f"loss/{n}"
    out = os.path.join(work, f"sub{n}.out")
    sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                            "-c", "-i", f"kq-count-{n}", "-t", f"{topic}/euler"],
                           stdout=open(out, "w"), stderr=subprocess.DEVNULL)
    sim = log = None
    try:
        wait_for(lambda: f"SUBSCRIBE from kq-count-{n}" in open(broker.log).read(), 10,
                 "the subscription")
        sim, device = start_sim(a.build, "--model", "KQ630", "--flat-out", a.baud)
        args = [a.kq_log, "--port", device, "--baud", a.baud, "--model", "KQ630", "--mqtt",
                f"127.0.0.1:{broker.port}", "--topic", topic, "--qos", "1"]
        if a.spool:
            args += ["--spool", work]
        err = os.path.join(work, f"log{n}.err")
        log = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
        wait_for(lambda: lines(out) > 2000, 20, "streaming")
        broker.stop()
        time.sleep(outage)
        broker.start()
        listened = time.monotonic()
        wait_for(lambda: "is back" in open(err).read(), 30, "kq-log's reconnect")
        back = time.monotonic() - listened
        time.sleep(3)
        sim.send_signal(signal.SIGSTOP)  # what is on the line drains, then nothing comes
        time.sleep(1)
        log.send_signal(signal.SIGINT)
        log.wait(60)
        seen, last = -1, 0
        while seen != last:  # until the subscriber has had it all
            seen, last = last, lines(out)
            time.sleep(1)
    finally:
        end(log, sim, sub)
        broker.stop()
    summary = [l.strip() for l in open(err) if "frames published" in l]
    seqs = set()
    with open(out) as f:
        for line in f:
            if line.strip():
                seqs.add(json.loads(line)["seq"])
    total = max(seqs) + 1 if seqs else 0
    missing = sorted(set(range(total)) - seqs)
    holes = f"{len(missing)} missing" + (f" (seq {missing[0]}..{missing[-1]})" if missing else "")
    print(f"outage {outage:4.1f} s: {len(seqs)} of {total} seq arrived, {holes}; publishing "
          f"{back:.2f} s after the broker listened; "
          + (summary[0].split(": ", 1)[-1] if summary else "no summary"), flush=True)
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--outages", default="2,5,10")
    ap.add_argument("--spool", action="store_true", help="kq-log --spool into the work folder")
    ap.add_argument("--baud", default="921600")
    ap.add_argument("--kq-log", help="another kq-log (default: the build's)")
    a = ap.parse_args()
    a.kq_log = a.kq_log or os.path.join(a.build, "tools/kq-log/kq-log")
    work = tempfile.mkdtemp(prefix="kq-restart-loss-")
    print(f"run                KQ630 flat out at {a.baud} baud, one message per frame, QoS 1, "
          f"{'--spool' if a.spool else 'the memory queue (10,000 messages)'}", flush=True)
    for n, outage in enumerate(float(o) for o in a.outages.split(",")):
        run(a, work, outage, n)


if __name__ == "__main__":
    main()
