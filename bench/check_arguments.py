#!/usr/bin/python3
"""Checks how a benchmark program answers --help or an argument it must refuse.

Usage: check_arguments.py help|refusal -- PROGRAM ARGS...

help:    exit 0, the usage on standard output, nothing run (no environment line).
refusal: exit 2, nothing on standard output, one line on standard error that
         ends with "(see --help)".
"""

import subprocess
import sys


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("help", "refusal") or sys.argv[2] != "--":
        sys.exit(__doc__)
    completed = subprocess.run(sys.argv[3:], capture_output=True, text=True, timeout=60)
    faults = []
    if sys.argv[1] == "help":
        if completed.returncode != 0:
            faults.append(f"exit {completed.returncode}, not 0")
        if not completed.stdout.startswith("Usage: "):
            faults.append("no usage on standard output")
        if "environment:" in completed.stdout:
            faults.append("it ran a benchmark")
    else:
        if completed.returncode != 2:
            faults.append(f"exit {completed.returncode}, not 2")
        if completed.stdout:
            faults.append("it printed on standard output")
        if len(completed.stderr.splitlines()) != 1 or \
                not completed.stderr.rstrip().endswith("(see --help)"):
            faults.append("not one line ending with \"(see --help)\" on standard error")
    if faults:
        print(f"{' '.join(sys.argv[3:])}: {'; '.join(faults)}\nstdout:\n{completed.stdout}"
              f"stderr:\n{completed.stderr}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
