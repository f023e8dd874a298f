"""Reads each argument with datetime.fromisoformat and prints one JSON line:
the components, the UTC offset in seconds (null when naive) and the POSIX
instant (UTC for naive values)."""
import datetime
import json
import sys

for text in sys.argv[1:]:
    value = datetime.datetime.fromisoformat(text)
    offset = value.utcoffset()
    aware = value if offset is not None else value.replace(tzinfo=datetime.timezone.utc)
    print(json.dumps({
        "year": value.year, "month": value.month, "day": value.day,
        "hour": value.hour, "minute": value.minute, "second": value.second,
        "offset": None if offset is None else int(offset.total_seconds()),
        "instant": int(aware.timestamp()),
    }))
