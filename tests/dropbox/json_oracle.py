#!/usr/bin/env python3
"""Reads two files of JSON texts, one per line: the originals and our
writer's output of what our reader read from each. Both are loaded with
Python's json module (numbers as Decimal); prints "OK <count>" when every
pair is equal, member order included, else the first difference."""
import decimal
import json
import sys


def load(text):
    return json.loads(text, parse_float=decimal.Decimal, parse_int=decimal.Decimal,
                      object_pairs_hook=lambda pairs: list(dict(pairs).items()))


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        originals = f.read().split("\n")
    with open(sys.argv[2], encoding="utf-8", newline="") as f:
        ours = f.read().split("\n")
    count = 0
    for i, (a, b) in enumerate(zip(originals, ours)):
        if not a:
            continue
        if load(a) != load(b):
            print("line %d differs:\n%s\n%s" % (i, a, b))
            return 1
        count += 1
    print("OK %d" % count)
    return 0


sys.exit(main())
