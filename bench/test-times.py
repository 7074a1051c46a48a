#!/usr/bin/env python3
"""Wall and processor time of every test of a build, one test at a time.

Each test's command (as ctest lists it, with its working folder and
environment) runs under /usr/bin/time -f "%e %U %S"; up to -j tests run side
by side. Prints the slowest tests by wall and by processor time and the
suite's total processor seconds; --tsv keeps every test's figures. A test
that ctest passes by its output (PASS_REGULAR_EXPRESSION) is not judged
here by its exit code.

    QT_QPA_PLATFORM=offscreen bench/test-times.py build/ci -j3 [-R regex]
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import tempfile


def tests_of(build, pattern):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    for t in json.loads(out)["tests"]:
        if pattern and not re.search(pattern, t["name"]):
            continue
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        yield t["name"], t["command"], props


def run_one(name, command, props, timeout):
    env = dict(os.environ)
    for kv in props.get("ENVIRONMENT", []):
        k, _, v = kv.partition("=")
        env[k] = v
    with tempfile.NamedTemporaryFile("r") as out:
        proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S", "-o", out.name, "--"] + command,
                              cwd=props.get("WORKING_DIRECTORY"), env=env, timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fields = out.read().split()[-3:]
    wall, user, system = (float(x) for x in fields)
    rc = 0 if "PASS_REGULAR_EXPRESSION" in props else proc.returncode
    return name, rc, wall, user + system


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("-j", type=int, default=3)
    ap.add_argument("-R", default="")
    ap.add_argument("--top", type=int, default=10)
    ap.add_argument("--tsv")
    ap.add_argument("--timeout", type=int, default=300)
    a = ap.parse_args()
    with concurrent.futures.ThreadPoolExecutor(a.j) as pool:
        jobs = [pool.submit(run_one, n, c, p, a.timeout) for n, c, p in tests_of(a.build, a.R)]
        rows = [j.result() for j in jobs]
    if a.tsv:
        with open(a.tsv, "w") as f:
            for name, rc, wall, cpu in rows:
                f.write(f"{name}\t{rc}\t{wall:.2f}\t{cpu:.2f}\n")
    for title, key in (("wall", 2), ("cpu", 3)):
        top = sorted(rows, key=lambda r: -r[key])[:a.top]
        print(f"slowest by {title}: wall {sum(r[2] for r in top):.1f} s, cpu {sum(r[3] for r in top):.1f} s")
        for name, rc, wall, cpu in top:
            print(f"  {wall:7.2f} {cpu:7.2f}  {name}{'' if rc == 0 else f'  (exit {rc})'}")
    failed = [r[0] for r in rows if r[1] != 0]
    print(f"tests {len(rows)}, failed {len(failed)}, total cpu {sum(r[3] for r in rows):.1f} s, "
          f"total wall {sum(r[2] for r in rows):.1f} s")
    for name in failed:
        print("  failed:", name)


if __name__ == "__main__":
    main()
