#!/usr/bin/env bash
# Builds the WebDAV fixture tree in folder $1 (made if missing), the tree the
# WebDAV servers (lighttpd.sh --webdav, apache-dav.sh) serve in the tests and
# the benchmark:
#   names with a space, %, #, ?, :, &, and non-ASCII letters; hidden files
#   and a hidden folder; a folder named like its parent (photos/photos/);
#   big/ with 10,000 files of 1 to 100 bytes (x repeated); basic/ and digest/, which the
#   servers put behind a login; an empty file.
# Options after the folder: "--no-big" leaves big/ empty; "--large N" also
# writes large.bin, N MiB of pseudo-random bytes.
set -euo pipefail
root=$1
shift
files=10000
large=0
while [ $# -gt 0 ]; do
  case $1 in
    --no-big) files=0 ;;
    --large) large=$2; shift ;;
    *) echo "dav-fixture.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$root"
cd "$root"
mkdir -p "sub dir" photos/photos basic digest big ".hidden dir"
printf '%%PDF-1.4 fixture\n' > "a b.pdf"
printf 'draft\n' > "100% draft.txt"
printf 'hash and question\n' > "q#?.txt"
printf 'colon\n' > "note:1.txt"
printf 'and\n' > "fish & chips.txt"
printf 'accents\n' > "café ü.txt"
printf 'kanji\n' > "日本語.txt"
printf 'hidden\n' > ".hidden"
: > "empty.txt"
printf 'inside\n' > "sub dir/inner file.txt"
printf 'photo\n' > "photos/photos/x y.jpg"
printf 'basic secret\n' > basic/secret.txt
printf 'digest secret\n' > digest/secret.txt
printf 'hidden inside\n' > ".hidden dir/file.txt"
python3 -c 'import sys
for i in range(int(sys.argv[1])):
    with open("big/file%05d.txt" % i, "w") as f:
        f.write("x" * (1 + i % 100))' "$files"
if [ "$large" -gt 0 ]; then
  python3 -c 'import random,sys
r = random.Random(51)
with open("large.bin", "wb") as f:
    for _ in range(int(sys.argv[1]) * 16):
        f.write(r.randbytes(65536))' "$large"
fi
