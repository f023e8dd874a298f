#!/usr/bin/env python3
"""Writes and reads structs in the Thrift binary protocol with python3-thrift,
an independent runtime, for the Evernote record cross-check.

thrift_peer.py write JSON   prints the hex bytes of the struct that JSON lists
thrift_peer.py read HEX     prints the struct in HEX as JSON
thrift_peer.py message HEX  prints the message in HEX as JSON: name, type,
                            seqid and the fields of its struct
thrift_peer.py call URL CA JSON
                            posts the message JSON ({"name", "type", "seqid",
                            "fields"}) over HTTPS, trusting the CA file, and
                            prints the reply message as JSON
thrift_peer.py serve --port-file F --cert C --key K --log L --script S
                            an HTTPS server on 127.0.0.1 (a free port, written
                            to F): each POST is logged to L as a JSON line
                            (path, content type, user agent, body hex), then
                            answered as the JSON object in S says: {"message":
                            M} (M as for call; "cut": n sends only n bytes),
                            {"status": n}, {"raw": hex} or {"hang": seconds}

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


def write_message(m):
    buf = TTransport.TMemoryBuffer()
    p = TBinaryProtocol.TBinaryProtocol(buf, False, False)
    p.writeMessageBegin(m['name'], m['type'], m['seqid'])
    write_struct(p, m['fields'])
    p.writeMessageEnd()
    return buf.getvalue()


def read_message(data):
    p = TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(data), False, False)
    name, mtype, seqid = p.readMessageBegin()
    if isinstance(name, bytes):
        name = name.decode()
    return {'name': name, 'type': mtype, 'seqid': seqid, 'fields': read_struct(p)}


def call(url, ca, message):
    import ssl
    import urllib.request
    request = urllib.request.Request(url, data=write_message(message),
                                     headers={'Content-Type': 'application/x-thrift'})
    context = ssl.create_default_context(cafile=ca)
    with urllib.request.urlopen(request, context=context) as reply:
        return read_message(reply.read())


def serve(args):
    import argparse
    import http.server
    import os
    import ssl
    import time
    parser = argparse.ArgumentParser()
    for flag in ('--port-file', '--cert', '--key', '--log', '--script'):
        parser.add_argument(flag, required=True)
    opts = parser.parse_args(args)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *a):
            pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
            with open(opts.log, 'a') as f:
                f.write(json.dumps({'path': self.path, 'contentType': self.headers.get('Content-Type'),
                                    'userAgent': self.headers.get('User-Agent'), 'body': body.hex()}) + '\n')
            with open(opts.script) as f:
                script = json.load(f)
            if 'hang' in script:
                time.sleep(script['hang'])
                return
            if 'status' in script:
                self.send_response(script['status'])
                if 'location' in script:
                    self.send_header('Location', script['location'])
                self.send_header('Content-Length', '0')
                self.end_headers()
                return
            data = bytes.fromhex(script['raw']) if 'raw' in script else write_message(script['message'])
            data = data[:script.get('cut', len(data))]
            self.send_response(200)
            self.send_header('Content-Type', 'application/x-thrift')
            if script.get('chunked'):
                # No length announced: the client can only count what arrives.
                self.send_header('Transfer-Encoding', 'chunked')
                self.end_headers()
                for at in range(0, len(data), 16):
                    piece = data[at:at + 16]
                    self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece))
                self.wfile.write(b'0\r\n\r\n')
                return
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(opts.cert, opts.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(opts.port_file + '.tmp', 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(opts.port_file + '.tmp', opts.port_file)
    server.serve_forever()


def main():
    mode = sys.argv[1]
    if mode == 'serve':
        return serve(sys.argv[2:])
    if mode == 'call':
        print(json.dumps(call(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))))
        return
    if mode == 'message':
        print(json.dumps(read_message(bytes.fromhex(sys.argv[2]))))
        return
    arg = sys.argv[2]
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
