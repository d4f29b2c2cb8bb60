#!/usr/bin/env python3
"""Sets the port key of kq's settings file, keeping every other line as it is."""
import os
import sys

SECTION = "串口设置"
KEY = "端口号"


def main(path: str, port: str) -> None:
    lines = []
    if os.path.exists(path):
        with open(path, "rb") as f:
            raw = f.read()
        try:
            text = raw.decode("utf-8-sig")
        except UnicodeDecodeError:
            text = raw.decode("gbk", errors="replace")
        lines = text.splitlines()
    out, in_section, done, seen = [], False, False, False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if in_section and not done:
                out.append(f"{KEY}={port}")
                done = True
            in_section = stripped[1:-1].strip() == SECTION
            seen = seen or in_section
        elif in_section and "=" in line and line.split("=", 1)[0].strip() == KEY:
            line, done = f"{KEY}={port}", True
        out.append(line)
    if not done:
        if not seen:
            out.append(f"[{SECTION}]")
        out.append(f"{KEY}={port}")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
