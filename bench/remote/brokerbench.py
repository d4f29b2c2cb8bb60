"""What the remote benchmarks share: mosquitto on 127.0.0.1 at a free port, started and
ended by its pid, and kq-sim's device."""
import getpass, os, shutil, socket, subprocess, sys, time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from benchproc import ticks  # noqa: E402,F401


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        return True
    except OSError:
        return False


def wait_for(done, seconds, what):
    end = time.monotonic() + seconds
    while not done():
        if time.monotonic() > end:
            sys.exit(f"{Path(sys.argv[0]).name}: {what} did not happen within {seconds} s")
        time.sleep(0.02)


class Broker:
    """mosquitto with `extra` config lines; Start again keeps the port (and, with
    persistence, the sessions)."""

    def __init__(self, work, extra=""):
        self.port = free_port()
        self.conf = os.path.join(work, f"mosquitto-{self.port}.conf")
        with open(self.conf, "w") as f:
            # Started as root, mosquitto would become a user that cannot write its database here.
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                    f"user {getpass.getuser()}\n{extra}")
        self.log = os.path.join(work, f"mosquitto-{self.port}.log")
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(
            [shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-c", self.conf],
            stdout=subprocess.DEVNULL, stderr=open(self.log, "a"))
        wait_for(lambda: listening(self.port) or self.proc.poll() is not None, 10, "mosquitto")
        if self.proc.poll() is not None:
            sys.exit(f"mosquitto did not start: see {self.log}")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def start_sim(build, *args):
    """kq-sim and the device path it prints."""
    sim = subprocess.Popen([os.path.join(build, "tools/kq-sim/kq-sim"), *args],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return sim, sim.stdout.readline().strip()


def end(*procs):
    """SIGTERM, then SIGKILL, each by its pid, the ones still running."""
    for p in procs:
        if p is not None and p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(5)
