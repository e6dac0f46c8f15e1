#!/usr/bin/env python3
"""Runs the named journeys one after another on each named screen with --docs, so the screens they mark
land in the docs (the full-HD screen's, and the small screen's where a journey marks a shot for both).

A failing journey is reported and the next one runs: its screens up to the failure are still written.
"""

import argparse
import subprocess
import sys
from pathlib import Path


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--zentu", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--artifacts", required=True, help="folder that receives one folder per journey")
    parser.add_argument("--docs", required=True)
    parser.add_argument("--screens", nargs="+", default=["1920x1080"])
    parser.add_argument("--journeys", nargs="+", required=True)
    args = parser.parse_args()
    here = Path(__file__).resolve().parent
    failed = []
    for name in args.journeys:
        for screen in args.screens:
            command = [sys.executable, "-B", str(here / f"{name}.py"), "--zentu", args.zentu, "--dump",
                       args.dump, "--drag-source", args.drag_source, "--screen", screen, "--artifacts", str(Path(args.artifacts) / f"{name}-{screen}"),
                       "--docs", args.docs]
            if subprocess.run(command, check=False).returncode != 0:
                failed.append(f"{name} ({screen})")
    if failed:
        print(f"journeys that failed (their screens up to the failure are written): {', '.join(failed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
