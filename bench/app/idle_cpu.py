#!/usr/bin/env python3
"""Idle cost of the home screen in a real window under Xvfb.

Starts the game twice on a fresh data folder (the first launch only gets past the first-run
help page), then, on the second launch, leaves the home screen alone for a while and reads the
process's own CPU time from /proc over the measured span. Last, SIGTERM: the time until the
process is gone.

usage: bench/app/idle_cpu.py BUILD_DIR [--seconds 10] [--size 450x800]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--size", default="450x800")
    args = parser.parse_args()
    game = os.path.join(args.build, "src", "tessaly")
    display = ":%d" % (90 + os.getpid() % 500)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    try:
        time.sleep(1)
        with tempfile.TemporaryDirectory() as data:
            base = [game, "--size", args.size, "--data-dir", data]
            first = subprocess.Popen(base, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(3)
            first.send_signal(signal.SIGTERM)
            first.wait(10)
            game_proc = subprocess.Popen(base, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(3)  # splash, intros
            start_cpu, start = cpu_seconds(game_proc.pid), time.monotonic()
            time.sleep(args.seconds)
            used, span = cpu_seconds(game_proc.pid) - start_cpu, time.monotonic() - start
            asked = time.monotonic()
            game_proc.send_signal(signal.SIGTERM)
            game_proc.wait(10)
            exit_s = time.monotonic() - asked
        share = 100 * used / span
        print(f"idle home screen {args.size}: {used:.2f} s of CPU over {span:.1f} s = {share:.2f}% of a core")
        print(f"SIGTERM to exit: {exit_s:.3f} s (status {game_proc.returncode})")
        return 0 if share < 2 else 1
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
