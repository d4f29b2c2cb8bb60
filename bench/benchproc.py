"""What the Python benchmarks share: a free X display and a process's CPU from /proc."""
import sys
from pathlib import Path


def free_display():
    """A display number between 300 and 899 that no X server holds."""
    for n in range(300, 900):
        if not Path(f"/tmp/.X11-unix/X{n}").exists() and not Path(f"/tmp/.X{n}-lock").exists():
            return n
    sys.exit(f"{Path(sys.argv[0]).name}: no free X display")


def ticks(pid):
    """utime + stime of a process, in clock ticks."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
