#!/usr/bin/env python3
"""kq on a module through the broker, for the screen benchmarks' --kq: takes the command line
they give kq (--port PTY and the rest), starts mosquitto on 127.0.0.1 at a free port and
`kq-log --publish-raw` on that port, then becomes kq on mqtt://127.0.0.1:PORT/bench/rig, so
the benchmark's pid, window and CPU figures are kq's. A watcher process ends kq-log (SIGINT,
its summary into WORK/kq-log.err) and the broker, by their pids, when kq ends.

  through_broker.py --kq KQ --kq-log KQ_LOG [--qos 0|1] [--log-arg ARG]... -- KQ_ARGS...

The build writes BUILD/bench/remote/kq-through-broker, which gives the paths:
  BUILD/bench/screen/bench_latency --kq BUILD/bench/remote/kq-through-broker
Not part of the tests.
"""
import argparse, os, select, shutil, signal, subprocess, sys, tempfile

from brokerbench import Broker, end

PREFIX = "bench/rig"


def take_port(args):
    """kq's arguments without --port VALUE, and the value."""
    rest, port = [], None
    it = iter(args)
    for a in it:
        if a == "--port":
            port = next(it, None)
        elif a.startswith("--port="):
            port = a.split("=", 1)[1]
        else:
            rest.append(a)
    return rest, port


def option(args, name, default):
    for i, a in enumerate(args[:-1]):
        if a == name:
            return args[i + 1]
    return default


def watcher(parent, device, kq_args, a, report):
    """Runs the broker and kq-log until `parent` (kq) ends; reports the port on `report`."""
    work = tempfile.mkdtemp(prefix="kq-through-broker-")
    broker = Broker(work, "persistence false\n")
    log = None
    try:
        broker.start()
        log_err = open(os.path.join(work, "kq-log.err"), "w")
        log = subprocess.Popen(
            [a.kq_log, "--port", device, "--baud", option(kq_args, "--baud", "921600"),
             "--model", option(kq_args, "--model", "KQ630"), "--mqtt", f"127.0.0.1:{broker.port}",
             "--topic", PREFIX, "--qos", str(a.qos), "--publish-raw"] + a.log_arg,
            stdout=subprocess.DEVNULL, stderr=log_err)
        os.write(report, f"{broker.port}\n".encode())
        os.close(report)
        done = os.pidfd_open(parent)
        select.select([done], [], [])
        log.send_signal(signal.SIGINT)
        log.wait(10)
        log_err.close()
        with open(os.path.join(work, "kq-log.err")) as f:
            sys.stderr.write(f.read())
    finally:
        end(log)
        broker.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kq", required=True)
    ap.add_argument("--kq-log", required=True)
    ap.add_argument("--qos", type=int, default=1)
    ap.add_argument("--log-arg", action="append", default=[], help="one more kq-log argument")
    ap.add_argument("kq_args", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    kq_args = a.kq_args[1:] if a.kq_args[:1] == ["--"] else a.kq_args
    kq_args, device = take_port(kq_args)
    if device is None:
        sys.exit("through_broker.py: kq's command line names no --port")
    parent = os.getpid()
    r, w = os.pipe()
    if os.fork() == 0:
        os.close(r)
        try:
            watcher(parent, device, kq_args, a, w)
        finally:
            os._exit(0)
    os.close(w)
    with os.fdopen(r) as f:
        port = f.readline().strip()
    if not port:
        sys.exit("through_broker.py: the broker or kq-log did not start")
    os.execv(a.kq, [a.kq, "--port", f"mqtt://127.0.0.1:{port}/{PREFIX}"] + kq_args)


if __name__ == "__main__":
    main()
