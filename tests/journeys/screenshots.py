#!/usr/bin/env python3
"""Runs the named journeys one after another with --docs, so the screens they mark land in the docs.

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
    parser.add_argument("--artifacts", required=True, help="folder that receives one folder per journey")
    parser.add_argument("--docs", required=True)
    parser.add_argument("journeys", nargs="+")
    args = parser.parse_args()
    here = Path(__file__).resolve().parent
    failed = []
    for name in args.journeys:
        command = [sys.executable, "-B", str(here / f"{name}.py"), "--zentu", args.zentu, "--dump", args.dump,
                   "--artifacts", str(Path(args.artifacts) / name), "--docs", args.docs]
        if subprocess.run(command, check=False).returncode != 0:
            failed.append(name)
    if failed:
        print(f"journeys that failed (their screens up to the failure are written): {', '.join(failed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
