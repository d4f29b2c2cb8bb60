#!/usr/bin/env python3
"""Runs the ARM image KQXX_USART under qemu-system-arm -M stm32vldiscovery and talks to its
USART1 through a Unix socket: module frames in, relayed frames out.

Cases:
  start   after reset the first bytes out are A5 45 EA
  echo    a valid FT_EULER frame comes back byte for byte
  badsum  the same frame with a wrong sum gives nothing (a valid frame afterwards still
          comes back, so the board was listening)
  stream  1,000 mixed frames at line rate come back complete for the relayed types,
          allowing the "latest wins" drops the test computes from the relay's timing

QEMU's UART model does not time the line: it takes a byte from the socket whenever its
one-byte receive register is empty and sends each written byte at once. The input is
therefore paced here, one byte per 9600-baud byte time (10 bits), so the firmware sees the
line as on the board and its receive interrupt has handled each byte long before the next
one is offered. The pacing follows the guest (see Board.send_paced): a byte is sent only
after QEMU has taken the one before, so a host that runs the guest late slows the input
down instead of piling bytes up in the socket for QEMU to hand over back to back, which no
board would see.

Exit codes: 0 pass, 1 fail, 77 skipped (no qemu-system-arm or no image).
"""

import argparse
import fcntl
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

SKIP = 77
BYTE_TIME = 10.0 / 9600.0  # seconds per byte at 9600 8N1
HEAD = 0x5A
FT_ACC, FT_GYR, FT_EULER, FT_QUAT = 0x15, 0x25, 0x45, 0x65
FT_MAG, FT_STATUS, FT_RANGE, FT_PID = 0x35, 0x75, 0x85, 0x01
RELAYED = (FT_ACC, FT_GYR, FT_EULER, FT_QUAT)
START = bytes.fromhex("A5 45 EA")
EULER = bytes.fromhex("5A 5A 45 06 04 D2 FE 0C 46 50 75")
EULER_BAD = bytes.fromhex("5A 5A 45 06 04 D2 FE 0C 46 50 76")
# QEMU runs the firmware faster than the board (it sends each byte at once), so it can
# only lose fewer frames than line-rate timing does; the allowance adds a lag
# of two byte times for a host that runs the guest a little late.
HOST_LAG = 2


def frame(ftype, data):
    f = bytes([HEAD, HEAD, ftype, len(data)]) + bytes(data)
    return f + bytes([sum(f) & 0xFF])


def fixed_length(ftype):
    return 8 if ftype == FT_QUAT else 6


class Board:
    """One QEMU run with USART1 on a Unix socket; collects everything the board sends."""

    def __init__(self, qemu, elf):
        self.dir = tempfile.mkdtemp(prefix="kqxx-qemu-")
        path = os.path.join(self.dir, "usart1.sock")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(1)
        self.server.settimeout(10)
        cmd = [qemu, "-M", "stm32vldiscovery", "-nographic", "-monitor", "none",
               "-chardev", "socket,id=usart1,path=" + path, "-serial", "chardev:usart1",
               "-kernel", elf]
        # QEMU connects while it sets up its devices, before the guest runs, so no byte of
        # the start command can be missed.
        self.qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        try:
            self.conn, _ = self.server.accept()
        except socket.timeout:
            self.close()
            raise RuntimeError("QEMU did not connect to the UART socket")
        self.received = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = self.conn.recv(4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.received += data

    def output(self):
        with self.lock:
            return bytes(self.received)

    def wait_for(self, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.output()) >= count:
                return True
            time.sleep(0.005)
        return len(self.output()) >= count

    def wait_quiet(self, quiet=0.5, timeout=10.0):
        """Waits until nothing has arrived for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last = len(self.output())
        since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            n = len(self.output())
            if n != last:
                last, since = n, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
        return self.output()

    def unread(self):
        """Bytes sent on the socket that QEMU has not read yet (SIOCOUTQ)."""
        buf = fcntl.ioctl(self.conn.fileno(), termios.TIOCOUTQ, struct.pack("i", 0))
        return struct.unpack("i", buf)[0]

    def send_paced(self, data, timeout=10.0):
        """Line-rate input in the guest's time. QEMU reads a byte from the socket only when
        the UART's receive register is empty, i.e. when the firmware has read the byte
        before. So each byte is sent only once QEMU has taken the one before into the
        register, and at least 3/4 of a byte time after that, on a schedule that keeps the
        9600-baud rate without ever catching up in a burst: the firmware never finds a
        second byte waiting while it handles one, as on the board, however late the host
        runs it."""
        t = time.perf_counter()
        for b in data:
            deadline = time.monotonic() + timeout
            while self.unread():
                if time.monotonic() > deadline:
                    raise RuntimeError("the firmware stopped taking input")
                time.sleep(0.0001)
            t = max(t, time.perf_counter() + 0.75 * BYTE_TIME)
            delay = t - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            self.conn.sendall(bytes([b]))
            t += BYTE_TIME

    def close(self):
        if self.qemu.poll() is None:
            self.qemu.terminate()
            try:
                self.qemu.wait(5)
            except subprocess.TimeoutExpired:
                self.qemu.kill()
                self.qemu.wait()
        for s in (getattr(self, "conn", None), self.server):
            if s is not None:
                s.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def hexs(data):
    return " ".join("%02X" % b for b in data)


def expect_start(board):
    if not board.wait_for(len(START), 10):
        return "no start command: got [%s]" % hexs(board.output())
    out = board.output()
    if out[:3] != START:
        return "first bytes out are [%s], not A5 45 EA" % hexs(out[:3])
    return None


def case_start(board):
    err = expect_start(board)
    if err:
        return err
    extra = board.wait_quiet(0.3)[3:]
    if extra:
        return "unexpected bytes after the start command: [%s]" % hexs(extra)
    print("start: A5 45 EA")
    return None


def case_echo(board):
    err = expect_start(board)
    if err:
        return err
    board.send_paced(EULER)
    board.wait_for(len(START) + len(EULER), 10)
    out = board.wait_quiet(0.3)[3:]
    if out != EULER:
        return "sent [%s], got back [%s]" % (hexs(EULER), hexs(out))
    print("echo: %s" % hexs(out))
    return None


def case_badsum(board):
    err = expect_start(board)
    if err:
        return err
    board.send_paced(EULER_BAD)
    out = board.wait_quiet(0.7)[3:]
    if out:
        return "a frame with a wrong sum gave [%s]" % hexs(out)
    board.send_paced(EULER)  # the board is alive and still in step
    board.wait_for(len(START) + len(EULER), 10)
    out = board.wait_quiet(0.3)[3:]
    if out != EULER:
        return "after the bad frame a valid one gave [%s]" % hexs(out)
    print("badsum: nothing; the next valid frame came back")
    return None


def make_stream(count, seed):
    """Mixed frames: valid and bad-sum frames of the relayed types, frames too long for
    their buffers, the other module types, unknown types, stray bytes, bursts of one type.
    Returns (bytes, frames); each frame is a dict with type, bytes, end, data_start,
    relayed (valid, comes back) and writes (fits its type buffer, so it replaces it)."""
    rnd = random.Random(seed)
    out = bytearray()
    frames = []

    def add(ftype, f, relayed, writes):
        frames.append({"type": ftype, "bytes": bytes(f), "data_start": len(out) + 4,
                       "end": len(out) + len(f), "relayed": relayed, "writes": writes})
        out.extend(f)

    def rbytes(n):
        return bytes(rnd.randrange(256) for _ in range(n))

    made, burst = 0, None
    while made < count:
        roll = rnd.randrange(100)
        made += 1
        if burst is not None or roll < 56:
            t = burst if burst is not None else rnd.choice(RELAYED)
            add(t, frame(t, rbytes(fixed_length(t))), True, True)
            burst = t if rnd.randrange(100) < 20 else None
        elif roll < 64:
            t = rnd.choice(RELAYED)
            f = bytearray(frame(t, rbytes(fixed_length(t))))
            f[-1] = (f[-1] + 1) & 0xFF
            add(t, f, False, True)
        elif roll < 67:
            t = rnd.choice(RELAYED)
            add(t, frame(t, rbytes(rnd.randint(fixed_length(t) + 1, 24))), False, False)
        elif roll < 74:
            add(FT_MAG, frame(FT_MAG, rbytes(6)), False, False)
        elif roll < 78:
            add(FT_STATUS, frame(FT_STATUS, rbytes(8)), False, False)
        elif roll < 82:
            add(FT_RANGE, frame(FT_RANGE, rbytes(6)), False, False)
        elif roll < 85:
            add(FT_PID, frame(FT_PID, rbytes(18)), False, False)
        elif roll < 90:
            t = rnd.choice([v for v in range(256) if v not in RELAYED and v != HEAD])
            add(t, frame(t, rbytes(rnd.randint(0, 12))), False, False)
        else:
            made -= 1
            if rnd.randrange(2) == 0:
                out.extend(b"\x5A\x00")
            else:
                out.extend(rnd.choice([v for v in range(256) if v != HEAD])
                           for _ in range(rnd.randint(1, 3)))
    return bytes(out), frames


def model_drops(data_len, frames, lag=0, send_cost=1):
    """The frames the relay loop does not send back when the stream arrives at
    line rate and each frame it sends takes its length in byte times (x send_cost), the
    loop taking a ready frame at the earliest `lag` byte times after it became ready:
    those a later frame of their type overwrote, in part or whole, before the loop was free
    to take them ("latest wins"). Byte p has arrived at time p + 1. Returns the set of ids
    of such frames. (tests/firmware/relay_stream.cpp holds the same model; the PC tests
    check it against the firmware's own code.)"""
    ends = {f["end"]: f for f in frames if f["writes"]}
    data_starts = {f["data_start"]: f for f in frames if f["writes"]}
    pending = {t: None for t in RELAYED}  # flagged frame per type, in priority order
    ready_at, mixed, sent = {}, set(), set()
    free_at, t = 0, 0
    while True:
        t += 1
        p = t - 1
        if p < data_len:
            w = data_starts.get(p)
            if w is not None and pending[w["type"]] is not None:
                mixed.add(id(pending[w["type"]]))
            e = ends.get(p + 1)
            if e is not None:
                pending[e["type"]] = e
                ready_at[id(e)] = t
        elif t >= free_at and all(v is None for v in pending.values()):
            break
        while t >= free_at:
            ready = [k for k in RELAYED
                     if pending[k] is not None and ready_at[id(pending[k])] + lag <= t]
            if not ready:
                break
            f = pending[ready[0]]
            pending[ready[0]] = None
            if f["relayed"] and id(f) not in mixed:
                sent.add(id(f))
                free_at = t + len(f["bytes"]) * send_cost
    return {id(f) for f in frames if f["relayed"] and id(f) not in sent}


def check_stream(frames, output, may_drop):
    """Every valid frame of a relayed type comes back byte for byte, per type in arrival
    order, except frames in `may_drop` (ids, from model_drops).
    Returns (error or None, expected, relayed, dropped)."""
    by_type = {t: [] for t in RELAYED}
    pos = 0
    while pos < len(output):
        if len(output) - pos < 5 or output[pos] != HEAD or output[pos + 1] != HEAD:
            return "output is not a sequence of 0x5A frames at offset %d" % pos, 0, 0, 0
        t, n = output[pos + 2], output[pos + 3]
        if t not in RELAYED or n != fixed_length(t) or len(output) - pos < n + 5:
            return "bad frame in the output at offset %d" % pos, 0, 0, 0
        f = output[pos:pos + n + 5]
        if sum(f[:-1]) & 0xFF != f[-1]:
            return "output frame with a wrong sum at offset %d" % pos, 0, 0, 0
        by_type[t].append(f)
        pos += n + 5
    expected = relayed = dropped = 0
    for t in RELAYED:
        out = by_type[t]
        o = 0
        for f in frames:
            if f["type"] != t or not f["relayed"]:
                continue
            expected += 1
            if o < len(out) and out[o] == f["bytes"]:
                relayed += 1
                o += 1
                continue
            if id(f) not in may_drop:
                return ("frame [%s] ending at stream offset %d did not come back"
                        % (hexs(f["bytes"]), f["end"]), expected, relayed, dropped)
            dropped += 1
        if o != len(out):
            return ("frame [%s] came out that was not sent in (or out of order)"
                    % hexs(out[o]), expected, relayed, dropped)
    return None, expected, relayed, dropped


def case_stream(board):
    err = expect_start(board)
    if err:
        return err
    data, frames = make_stream(1000, 20240601)
    board_drops = model_drops(len(data), frames)
    may_drop = model_drops(len(data), frames, lag=HOST_LAG)
    least = sum(len(f["bytes"]) for f in frames if f["relayed"] and id(f) not in may_drop)
    t0 = time.monotonic()
    board.send_paced(data)
    board.wait_for(len(START) + least, 10)
    out = board.wait_quiet(0.3)[3:]
    took = time.monotonic() - t0
    err, expected, relayed, dropped = check_stream(frames, out, may_drop)
    print("stream: %d frames, %d bytes in %.1f s; %d bytes out; %d valid relayed-type "
          "frames, %d came back, %d replaced (latest wins: line-rate timing "
          "replaces %d; allowed: %d, with a host lag of %d byte times)"
          % (len(frames), len(data), took, len(out), expected, relayed, dropped,
             len(board_drops), len(may_drop), HOST_LAG))
    return err


CASES = {"start": case_start, "echo": case_echo, "badsum": case_badsum, "stream": case_stream}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--qemu", default="")
    ap.add_argument("--elf", default="")
    ap.add_argument("--case", choices=sorted(CASES), required=True)
    args = ap.parse_args()
    qemu = args.qemu or shutil.which("qemu-system-arm")
    if not qemu or not os.access(qemu, os.X_OK):
        print("SKIP: qemu-system-arm not found")
        return SKIP
    if not args.elf or not os.path.isfile(args.elf):
        print("SKIP: no ARM image (%s); is arm-none-eabi-g++ installed?" % (args.elf or "none"))
        return SKIP
    board = Board(qemu, args.elf)
    try:
        err = CASES[args.case](board)
    finally:
        board.close()
        log = board.qemu.stdout.read().decode(errors="replace").strip() if board.qemu.stdout else ""
    if err:
        print("FAIL: " + err)
        if log:
            print("qemu said: " + log)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
