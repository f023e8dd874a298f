#!/usr/bin/env python3
"""Writes the ZIP archives of the reader's tests into OUTDIR.

python.zip is made by zipfile as it stands; the others are put together
byte by byte here, so that each holds exactly one fault (or one odd name)
between good entries.
"""
import struct
import sys
import zipfile
import zlib
from pathlib import Path


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def entry(name, data, method=8, **overrides):
    """An entry: name bytes, its data, method 0 or 8, and fields to patch
    (crc, csize, usize, local_method, payload, flags, made_by, external)."""
    payload = deflate(data) if method == 8 else data
    e = dict(name=name, method=method, crc=zlib.crc32(data), payload=payload,
             csize=len(payload), usize=len(data), local_method=method)
    e.update(overrides)
    if 'payload' in overrides and 'csize' not in overrides:
        e['csize'] = len(e['payload'])
    return e


def archive(entries, trailing=b'', zip64=False):
    """The archive of the entries; with zip64, a ZIP64 end record and its
    locator stand before the end record, as zip -fz writes them."""
    body = b''
    central = b''
    for e in entries:
        offset = len(body)
        body += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, e.get('flags', 0), e['local_method'], 0, 0,
                            e['crc'], e['csize'], e['usize'], len(e['name']), 0)
        body += e['name'] + e['payload']
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, e.get('made_by', 20), 20, e.get('flags', 0), e['method'],
                               0, 0, e['crc'], e['csize'], e['usize'], len(e['name']), 0, 0, 0, 0, e.get('external', 0),
                               offset)
        central += e['name']
    zip64_records = b''
    if zip64:
        record_offset = len(body) + len(central)
        zip64_records = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, len(entries), len(entries),
                                    len(central), len(body))
        zip64_records += struct.pack('<IIQI', 0x07064b50, 0, record_offset, 1)
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    return body + central + zip64_records + end + trailing


def shared(names, data, inner=None):
    """A zip bomb's trick: one stored entry whose bytes every name of the
    central directory points at; with inner, a whole second entry (local
    header and data) stands inside the first entry's data and a last name
    points at it."""
    local = lambda name, payload: struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0, zlib.crc32(payload),
                                              len(payload), len(payload), len(name), 0) + name + payload
    targets = [(n, data, 0) for n in names]
    if inner:
        name, payload = inner
        nested = local(name, payload)
        data = data + nested
        targets = [(n, data, 0) for n in names] + [(name, payload, 30 + len(names[0]) + len(data) - len(nested))]
    body = local(names[0], data)
    central = b''
    for name, payload, offset in targets:
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0, zlib.crc32(payload),
                               len(payload), len(payload), len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(targets), len(targets), len(central), len(body), 0)
    return body + central + end


def link(name, system):
    """A symbolic link to good.txt as the system (the high byte of "made by")
    writes one: the Unix mode of a link in the high half of the external
    attributes."""
    return entry(name, b'good.txt', method=0, made_by=system << 8 | 20, external=0o120777 << 16)


def good(name=b'good.txt'):
    return entry(name, b'still here\n' * 20)


def fixtures():
    text = b'The quick brown fox jumps over the lazy dog.\n' * 40
    return {
        'bad-crc.zip': archive([entry(b'bad.txt', text, crc=zlib.crc32(text) ^ 1), good()]),
        'method12.zip': archive([entry(b'bzip.txt', text, method=12, payload=deflate(text)), good()]),
        'stored-sizes.zip': archive([entry(b'stored.txt', text, method=0, usize=len(text) + 1), good()]),
        'long-comment.zip': archive([good()], trailing=b'c' * 66000),
        'end-only.zip': archive([]),
        'twenty.zip': archive([])[:20],
        'deflate-63.zip': archive([entry(b'one.txt', b'', payload=b'\x00', usize=63), good()]),
        'deflate-64.zip': archive([entry(b'one.txt', b'', payload=b'\x00', usize=64), good()]),
        'cp1252.zip': archive([entry('café.txt'.encode('cp1252'), text),
                               entry(b'not\x81cp1252.txt', text)]),
        'shift-jis.zip': archive([entry('テスト.txt'.encode('shift_jis'), text)]),
        # Shift-JIS whose characters end in the byte of "\\" (ソ, 表), and a
        # name with "\\" separators as Windows tools write them.
        'shift-jis-5c.zip': archive([entry('ソフト/表.txt'.encode('cp932'), text)]),
        'backslashes.zip': archive([entry(b'docs\\notes\\a.txt', text), entry(b'top.txt', text)]),
        'zip64.zip': archive([good()], zip64=True),
        'encrypted.zip': archive([entry(b'secret.txt', text, flags=1)]),
        'not-an-archive.zip': b'Tide tables, not an archive.\n' * 4,
        'slip.zip': archive([entry(n, text) for n in (
            b'../evil.txt', b'/abs.txt', b'a\\..\\win.txt', b'a/../../up.txt', b'nul\x00.txt',
            b'./dot.txt', b'a/./b.txt', b'..', b'x/..', b'a/.', b'./dot/ok2.txt', b'a/./b/ok3.txt')] + [good()]),
        'overlap.zip': shared([b'kernel.txt', b'copy1.txt', b'copy2.txt', b'copy3.txt'], text),
        'bomb.zip': shared([b'%03d.txt' % i for i in range(200)], text),
        'overlap-inside.zip': shared([b'outer.txt'], text, inner=(b'inner.txt', b'hidden inside the outer entry\n')),
        'four-gib.zip': archive([entry(b'huge.bin', text, usize=0xFFFFFFFF), good()]),
        'longer.zip': archive([entry(b'long.txt', text, usize=len(text) // 2,
                                     crc=zlib.crc32(text[:len(text) // 2])), good()]),
        # Links written on DOS, NTFS, VFAT and OS X.
        'foreign-links.zip': archive([link(b'dos.txt', 0), link(b'ntfs.txt', 10), link(b'vfat.txt', 14),
                                      link(b'osx.txt', 19), good()]),
        'import.zip': archive([entry(b'a/b/x.txt', b'x\n'), entry(b'a/y.txt', b'y\n'), entry(b'z.txt', b'z\n')]),
        'no-extension.zip': archive([entry(b'docs/README', b'read me\n'), entry(b'notes.morethansixteenletters', b'n\n'),
                                     entry(b'z.txt', b'z\n')]),
        # Thousands of small files in folders of a hundred.
        'thousands.zip': archive([entry(b'f%02d/%04d.txt' % (i // 100, i), b'file %d\n' % i) for i in range(3000)]),
        'equal-names.zip': archive([entry(b'a/same.txt', b'first\n'), entry(b'b/same.txt', b'second\n'),
                                    entry(b'same.txt', b'third\n'), entry(b'files', b'a file named like a folder\n')]),
    }


def python_zip(path):
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('top.txt', 'top level\n' * 50, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('docs/', '')
        z.writestr('deflated folder/', '', compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('docs/stored.bin', bytes(range(256)) * 4, compress_type=zipfile.ZIP_STORED)
        z.writestr('docs/deep/deflated.txt', ''.join(f'deep line {i * i}\n' for i in range(300)),
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('docs/empty.txt', '')
        z.writestr('ünïcode.txt', 'named in UTF-8\n', compress_type=zipfile.ZIP_DEFLATED)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in fixtures().items():
        (out / name).write_bytes(data)
    python_zip(out / 'python.zip')


if __name__ == '__main__':
    main()
