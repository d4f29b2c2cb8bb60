#!/usr/bin/env python3
"""Prints the flash and static RAM figures of the ARM image and checks them against the
goals: flash = .isr_vector + .text + init arrays + .data load image; static RAM = .data +
.bss (the 1 KB stack comes after it). Exit 77 (skipped) when there is no image or no
arm-none-eabi-size."""

import argparse
import os
import shutil
import subprocess
import sys

FLASH_SECTIONS = (".isr_vector", ".text", ".ARM.extab", ".ARM.exidx", ".preinit_array",
                  ".init_array", ".data")
RAM_SECTIONS = (".data", ".bss")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", default="")
    ap.add_argument("--elf", default="")
    ap.add_argument("--flash-max", type=int, required=True)
    ap.add_argument("--ram-max", type=int, required=True)
    args = ap.parse_args()
    size = args.size or shutil.which("arm-none-eabi-size")
    if not size or not args.elf or not os.path.isfile(args.elf):
        print("SKIP: no ARM image or no arm-none-eabi-size")
        return 77
    print(subprocess.run([size, args.elf], check=True, capture_output=True, text=True).stdout)
    sysv = subprocess.run([size, "-A", args.elf], check=True, capture_output=True,
                          text=True).stdout
    sections = {}
    for line in sysv.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].startswith(".") and parts[1].isdigit():
            sections[parts[0]] = int(parts[1])
    flash = sum(sections.get(s, 0) for s in FLASH_SECTIONS)
    ram = sum(sections.get(s, 0) for s in RAM_SECTIONS)
    print("KQXX_USART: flash %d bytes (goal < %d), static RAM %d bytes (goal < %d), "
          "then the 1024-byte stack" % (flash, args.flash_max, ram, args.ram_max))
    ok = flash < args.flash_max and ram < args.ram_max
    if not ok:
        print("FAIL: over the goal")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
