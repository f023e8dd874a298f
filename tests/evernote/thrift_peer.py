#!/usr/bin/env python3
"""Writes and reads structs in the Thrift binary protocol with python3-thrift,
an independent runtime, for the Evernote record cross-check.

thrift_peer.py write JSON   prints the hex bytes of the struct that JSON lists
thrift_peer.py read HEX     prints the struct in HEX as JSON

A struct is a list of fields [id, type, value]. Values: numbers and booleans
as JSON numbers and booleans; "string" as text when writing; "binary" as hex;
"struct" as a field list; "list" and "set" as {"elem": type, "items": [...]};
"map" as {"key": type, "value": type, "items": [[k, v], ...]}. Reading knows
no declarations, so it gives every string as {"hex": ...}.
"""
import json
import sys

from thrift.Thrift import TType
from thrift.protocol import TBinaryProtocol
from thrift.transport import TTransport

TYPES = {'bool': TType.BOOL, 'i16': TType.I16, 'i32': TType.I32, 'i64': TType.I64,
         'double': TType.DOUBLE, 'string': TType.STRING, 'binary': TType.STRING,
         'struct': TType.STRUCT, 'list': TType.LIST, 'set': TType.SET, 'map': TType.MAP}
NAMES = {v: k for k, v in TYPES.items() if k != 'binary'}


SCALARS = {'bool': 'Bool', 'i16': 'I16', 'i32': 'I32', 'i64': 'I64', 'double': 'Double', 'string': 'String'}


def write_value(p, kind, v):
    if kind in SCALARS:
        getattr(p, 'write' + SCALARS[kind])(v)
    elif kind == 'binary':
        p.writeBinary(bytes.fromhex(v))
    elif kind == 'struct':
        write_struct(p, v)
    elif kind in ('list', 'set'):
        begin, end = ((p.writeListBegin, p.writeListEnd) if kind == 'list'
                      else (p.writeSetBegin, p.writeSetEnd))
        begin(TYPES[v['elem']], len(v['items']))
        for item in v['items']:
            write_value(p, v['elem'], item)
        end()
    elif kind == 'map':
        p.writeMapBegin(TYPES[v['key']], TYPES[v['value']], len(v['items']))
        for key, value in v['items']:
            write_value(p, v['key'], key)
            write_value(p, v['value'], value)
        p.writeMapEnd()
    else:
        raise ValueError(kind)


def write_struct(p, fields):
    p.writeStructBegin('S')
    for fid, kind, value in fields:
        p.writeFieldBegin('f', TYPES[kind], fid)
        write_value(p, kind, value)
        p.writeFieldEnd()
    p.writeFieldStop()
    p.writeStructEnd()


def read_value(p, ttype):
    if NAMES[ttype] in SCALARS and ttype != TType.STRING:
        return getattr(p, 'read' + SCALARS[NAMES[ttype]])()
    if ttype == TType.STRING:
        return {'hex': p.readBinary().hex()}
    if ttype == TType.STRUCT:
        return read_struct(p)
    if ttype in (TType.LIST, TType.SET):
        elem, size = p.readListBegin() if ttype == TType.LIST else p.readSetBegin()
        items = [read_value(p, elem) for _ in range(size)]
        p.readListEnd() if ttype == TType.LIST else p.readSetEnd()
        return {'elem': NAMES[elem], 'items': items}
    if ttype == TType.MAP:
        key, value, size = p.readMapBegin()
        items = [[read_value(p, key), read_value(p, value)] for _ in range(size)]
        p.readMapEnd()
        return {'key': NAMES[key], 'value': NAMES[value], 'items': items}
    raise ValueError(ttype)


def read_struct(p):
    fields = []
    p.readStructBegin()
    while True:
        _, ttype, fid = p.readFieldBegin()
        if ttype == TType.STOP:
            break
        fields.append([fid, NAMES[ttype], read_value(p, ttype)])
        p.readFieldEnd()
    p.readStructEnd()
    return fields


def main():
    mode, arg = sys.argv[1], sys.argv[2]
    if mode == 'write':
        buf = TTransport.TMemoryBuffer()
        write_struct(TBinaryProtocol.TBinaryProtocol(buf, False, False), json.loads(arg))
        print(buf.getvalue().hex())
    else:
        buf = TTransport.TMemoryBuffer(bytes.fromhex(arg))
        p = TBinaryProtocol.TBinaryProtocol(buf, False, False)
        fields = read_struct(p)
        if buf.read(1):
            raise ValueError('bytes after the struct')
        print(json.dumps(fields))


if __name__ == '__main__':
    main()
