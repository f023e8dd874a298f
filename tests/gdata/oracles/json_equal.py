#!/usr/bin/env python3
"""json_equal.py A B: prints "equal" when python's json reads both files to
the same value, else the two values."""
import json
import sys

a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
print("equal" if a == b else "%r\n%r" % (a, b))
