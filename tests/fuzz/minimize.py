#!/usr/bin/env python3
"""Keeps the smallest set of inputs that reaches every code edge any of them reaches.

    minimize.py <merge control file> <saved corpus folder>

The control file is what a libFuzzer merge (-merge=1 -merge_control_file=...) wrote over the
saved corpus and the new inputs. Chosen inputs are stored under the hash of their content;
inputs with a name of their own (regression inputs, seeds) are always kept.
"""
import hashlib
import os
import re
import shutil
import sys


def main(control, saved):
    lines = open(control, encoding="utf-8", errors="surrogateescape").read().splitlines()
    count = int(lines[0])
    files = lines[2:2 + count]
    edges = {}
    for line in lines[2 + count:]:
        if line.startswith("COV "):
            parts = line.split()
            edges[int(parts[1])] = set(parts[2:])
    hashed = re.compile(r"^[0-9a-f]{40}$")
    named = [i for i, f in enumerate(files)
             if os.path.dirname(os.path.abspath(f)) == os.path.abspath(saved)
             and not hashed.match(os.path.basename(f))]
    covered = set()
    for i in named:
        covered |= edges.get(i, set())
    chosen = []
    candidates = [i for i in edges if i not in named]
    while True:
        best = max(candidates, default=None,
                   key=lambda i: (len(edges[i] - covered), -os.path.getsize(files[i])))
        if best is None or not edges[best] - covered:
            break
        chosen.append(best)
        covered |= edges[best]
        candidates.remove(best)
    contents = {}
    for i in chosen:
        data = open(files[i], "rb").read()
        contents[hashlib.sha1(data).hexdigest()] = data
    for name in os.listdir(saved):
        if hashed.match(name):
            os.remove(os.path.join(saved, name))
    for name, data in contents.items():
        with open(os.path.join(saved, name), "wb") as out:
            out.write(data)
    print(f"{saved}: {len(named)} named + {len(contents)} inputs cover {len(covered)} edges")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
