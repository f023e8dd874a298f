#!/usr/bin/env python3
"""A fake of the two Thrift stores the notes client speaks to, for the tests:
one HTTPS server on loopback that answers

  POST /edam/user            the user store
  POST /edam/note/<shard>    the note store (any shard)

Each body is one call in the Thrift binary protocol (strict or old-style
header). The call is checked against the operation table below: its name is
an operation of that store, its message type is 1 (call), every field of the
argument struct has the id and wire type of one of the operation's
parameters (list elements included), no field comes twice and every text is
UTF-8. One JSON line per request goes to the log:
  {"path", "op", "seqid", "ok", "problems"}

A call that fails a check gets an exception message (type 3) holding a
TApplicationException of type 7 (protocol error) that names the problems.
Otherwise the operation's first string parameter picks the answer:
  "raise:userException"      the user exception, errorCode 2
  "raise:systemException"    the system exception, errorCode 2
  "raise:notFoundException"  the not-found exception, identifier "fake"
each in its own result field, and only when the operation declares it; any
other value (or none) answers success in field 0: true for a boolean, the
number of argument fields received for an i32, 2^40 plus that number for an
i64, "fake:<op>" for a string or binary, ["fake:<op>"] for a list of strings,
an empty list for a list of structs, an empty struct for a struct, and an
empty result struct for an operation without a result. The reply repeats the
call's name and sequence id with message type 2, and uses the header style of
the call.

With --account FILE the fake also holds one account, read from the JSON
FILE afresh at every request (a test may change it meanwhile):
  {"username", "password", "token", "shard",   the sign-in and its answer
   "versionOk": true,            checkVersion's answer
   "authErrorCode": 8,           errorCode of a refused sign-in (null: none)
   "user": true,                 false: the sign-in answers without a user
   "notebooks": [{"guid", "name"}],
   "notes": [{"guid", "title", "notebookGuid", "content"}],
   "slowMs": 0,                  a pause inside every note-store answer
   "hold": PATH}                 every answer waits while PATH exists (60 s at
                                 most), having written its operation to PATH.waiting
checkVersion, authenticate, listNotebooks, findNotes (by the filter's
notebook guid) and getNote (content only when asked) then answer from it;
a note-store call with a token other than "token" gets the user exception
with errorCode 9 (expired), an unknown note guid the not-found exception.
Every log line then also holds "agent" (the User-Agent), "args" (the
scalar arguments of note-store calls) and "begin"/"end" (monotonic
seconds around the answer).

Usage: edam-fake.py --cert CERT.pem --key KEY.pem --log LOG --port-file FILE
       [--account FILE]
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time

from thrift.Thrift import TApplicationException, TMessageType, TType
from thrift.protocol.TBinaryProtocol import TBinaryProtocol
from thrift.transport.TTransport import TMemoryBuffer


# ---------------------------------------------------------------------------
# Value types. Each is (kind, wire type, element type or None). String and
# binary share wire type 11; only strings are checked for UTF-8.

class Ty(tuple):
    kind = property(lambda self: self[0])
    wire = property(lambda self: self[1])
    elem = property(lambda self: self[2])


BOOL = Ty(("bool", TType.BOOL, None))
I16 = Ty(("i16", TType.I16, None))
I32 = Ty(("i32", TType.I32, None))
I64 = Ty(("i64", TType.I64, None))
STRING = Ty(("string", TType.STRING, None))
BINARY = Ty(("binary", TType.STRING, None))
STRUCT = Ty(("struct", TType.STRUCT, None))


def LIST(elem):
    return Ty(("list", TType.LIST, elem))


VOID = None

WIRE_NAMES = {
    TType.STOP: "stop", TType.VOID: "void", TType.BOOL: "bool", TType.BYTE: "byte",
    TType.DOUBLE: "double", TType.I16: "i16", TType.I32: "i32", TType.I64: "i64",
    TType.STRING: "string", TType.STRUCT: "struct", TType.MAP: "map",
    TType.SET: "set", TType.LIST: "list", TType.UTF8: "utf8", TType.UTF16: "utf16",
}


def wire_name(code):
    return "%d (%s)" % (code, WIRE_NAMES.get(code, "unknown"))


# The three declared exceptions, by their letters in the operation tables.
EXCEPTIONS = {"U": "userException", "S": "systemException", "N": "notFoundException"}


def raises(letters):
    """Declared exceptions in declaration order, numbered from result field 1."""
    return tuple((i + 1, EXCEPTIONS[c]) for i, c in enumerate(letters.split()))


TOKEN = (1, "authenticationToken", STRING)

# ---------------------------------------------------------------------------
# The operation table, written by hand: store, name, parameters (field id,
# name, type), result type, declared exceptions (result field id, name).

NOTE, USER = "note", "user"

OPERATIONS = [
    # note store, in interface order
    (NOTE, "getSyncState", [TOKEN], STRUCT, raises("U S")),
    (NOTE, "getSyncChunk", [TOKEN, (2, "afterUSN", I32), (3, "maxEntries", I32),
                            (4, "fullSyncOnly", BOOL)], STRUCT, raises("U S")),
    (NOTE, "getFilteredSyncChunk", [TOKEN, (2, "afterUSN", I32), (3, "maxEntries", I32),
                                    (4, "filter", STRUCT)], STRUCT, raises("U S")),
    (NOTE, "getLinkedNotebookSyncState", [TOKEN, (2, "linkedNotebook", STRUCT)],
     STRUCT, raises("U S N")),
    (NOTE, "getLinkedNotebookSyncChunk", [TOKEN, (2, "linkedNotebook", STRUCT),
                                          (3, "afterUSN", I32), (4, "maxEntries", I32),
                                          (5, "fullSyncOnly", BOOL)], STRUCT, raises("U S N")),
    (NOTE, "listNotebooks", [TOKEN], LIST(STRUCT), raises("U S")),
    (NOTE, "getNotebook", [TOKEN, (2, "guid", STRING)], STRUCT, raises("U S N")),
    (NOTE, "getDefaultNotebook", [TOKEN], STRUCT, raises("U S")),
    (NOTE, "createNotebook", [TOKEN, (2, "notebook", STRUCT)], STRUCT, raises("U S")),
    (NOTE, "updateNotebook", [TOKEN, (2, "notebook", STRUCT)], I32, raises("U S N")),
    (NOTE, "expungeNotebook", [TOKEN, (2, "guid", STRING)], I32, raises("U S N")),
    (NOTE, "listTags", [TOKEN], LIST(STRUCT), raises("U S")),
    (NOTE, "listTagsByNotebook", [TOKEN, (2, "notebookGuid", STRING)], LIST(STRUCT),
     raises("U S N")),
    (NOTE, "getTag", [TOKEN, (2, "guid", STRING)], STRUCT, raises("U S N")),
    (NOTE, "createTag", [TOKEN, (2, "tag", STRUCT)], STRUCT, raises("U S N")),
    (NOTE, "updateTag", [TOKEN, (2, "tag", STRUCT)], I32, raises("U S N")),
    (NOTE, "untagAll", [TOKEN, (2, "guid", STRING)], VOID, raises("U S N")),
    (NOTE, "expungeTag", [TOKEN, (2, "guid", STRING)], I32, raises("U S N")),
    (NOTE, "listSearches", [TOKEN], LIST(STRUCT), raises("U S")),
    (NOTE, "getSearch", [TOKEN, (2, "guid", STRING)], STRUCT, raises("U S N")),
    (NOTE, "createSearch", [TOKEN, (2, "search", STRUCT)], STRUCT, raises("U S")),
    (NOTE, "updateSearch", [TOKEN, (2, "search", STRUCT)], I32, raises("U S N")),
    (NOTE, "expungeSearch", [TOKEN, (2, "guid", STRING)], I32, raises("U S N")),
    (NOTE, "findNotes", [TOKEN, (2, "filter", STRUCT), (3, "offset", I32),
                         (4, "maxNotes", I32)], STRUCT, raises("U S N")),
    (NOTE, "findNoteOffset", [TOKEN, (2, "filter", STRUCT), (3, "guid", STRING)],
     I32, raises("U S N")),
    (NOTE, "findNotesMetadata", [TOKEN, (2, "filter", STRUCT), (3, "offset", I32),
                                 (4, "maxNotes", I32), (5, "resultSpec", STRUCT)],
     STRUCT, raises("U S N")),
    (NOTE, "findNoteCounts", [TOKEN, (2, "filter", STRUCT), (3, "withTrash", BOOL)],
     STRUCT, raises("U S N")),
    (NOTE, "getNote", [TOKEN, (2, "guid", STRING), (3, "withContent", BOOL),
                       (4, "withResourcesData", BOOL), (5, "withResourcesRecognition", BOOL),
                       (6, "withResourcesAlternateData", BOOL)], STRUCT, raises("U S N")),
    (NOTE, "getNoteApplicationData", [TOKEN, (2, "guid", STRING)], STRUCT, raises("U S N")),
    (NOTE, "getNoteApplicationDataEntry", [TOKEN, (2, "guid", STRING), (3, "key", STRING)],
     STRING, raises("U S N")),
    (NOTE, "setNoteApplicationDataEntry", [TOKEN, (2, "guid", STRING), (3, "key", STRING),
                                           (4, "value", STRING)], I32, raises("U S N")),
    (NOTE, "unsetNoteApplicationDataEntry", [TOKEN, (2, "guid", STRING), (3, "key", STRING)],
     I32, raises("U S N")),
    (NOTE, "getNoteContent", [TOKEN, (2, "guid", STRING)], STRING, raises("U S N")),
    (NOTE, "getNoteSearchText", [TOKEN, (2, "guid", STRING), (3, "noteOnly", BOOL),
                                 (4, "tokenizeForIndexing", BOOL)], STRING, raises("U S N")),
    (NOTE, "getResourceSearchText", [TOKEN, (2, "guid", STRING)], STRING, raises("U S N")),
    (NOTE, "getNoteTagNames", [TOKEN, (2, "guid", STRING)], LIST(STRING), raises("U S N")),
    (NOTE, "createNote", [TOKEN, (2, "note", STRUCT)], STRUCT, raises("U S N")),
    (NOTE, "updateNote", [TOKEN, (2, "note", STRUCT)], STRUCT, raises("U S N")),
    (NOTE, "deleteNote", [TOKEN, (2, "guid", STRING)], I32, raises("U S N")),
    (NOTE, "expungeNote", [TOKEN, (2, "guid", STRING)], I32, raises("U S N")),
    (NOTE, "expungeNotes", [TOKEN, (2, "noteGuids", LIST(STRING))], I32, raises("U S N")),
    (NOTE, "expungeInactiveNotes", [TOKEN], I32, raises("U S")),
    (NOTE, "copyNote", [TOKEN, (2, "noteGuid", STRING), (3, "toNotebookGuid", STRING)],
     STRUCT, raises("U S N")),
    (NOTE, "listNoteVersions", [TOKEN, (2, "noteGuid", STRING)], LIST(STRUCT),
     raises("U S N")),
    (NOTE, "getNoteVersion", [TOKEN, (2, "noteGuid", STRING), (3, "updateSequenceNum", I32),
                              (4, "withResourcesData", BOOL),
                              (5, "withResourcesRecognition", BOOL),
                              (6, "withResourcesAlternateData", BOOL)], STRUCT,
     raises("U S N")),
    (NOTE, "getResource", [TOKEN, (2, "guid", STRING), (3, "withData", BOOL),
                           (4, "withRecognition", BOOL), (5, "withAttributes", BOOL),
                           (6, "withAlternateData", BOOL)], STRUCT, raises("U S N")),
    (NOTE, "getResourceApplicationData", [TOKEN, (2, "guid", STRING)], STRUCT,
     raises("U S N")),
    (NOTE, "getResourceApplicationDataEntry", [TOKEN, (2, "guid", STRING),
                                               (3, "key", STRING)], STRING, raises("U S N")),
    (NOTE, "setResourceApplicationDataEntry", [TOKEN, (2, "guid", STRING), (3, "key", STRING),
                                               (4, "value", STRING)], I32, raises("U S N")),
    (NOTE, "unsetResourceApplicationDataEntry", [TOKEN, (2, "guid", STRING),
                                                 (3, "key", STRING)], I32, raises("U S N")),
    (NOTE, "updateResource", [TOKEN, (2, "resource", STRUCT)], I32, raises("U S N")),
    (NOTE, "getResourceData", [TOKEN, (2, "guid", STRING)], BINARY, raises("U S N")),
    (NOTE, "getResourceByHash", [TOKEN, (2, "noteGuid", STRING), (3, "contentHash", BINARY),
                                 (4, "withData", BOOL), (5, "withRecognition", BOOL),
                                 (6, "withAlternateData", BOOL)], STRUCT, raises("U S N")),
    (NOTE, "getResourceRecognition", [TOKEN, (2, "guid", STRING)], BINARY, raises("U S N")),
    (NOTE, "getResourceAlternateData", [TOKEN, (2, "guid", STRING)], BINARY, raises("U S N")),
    (NOTE, "getResourceAttributes", [TOKEN, (2, "guid", STRING)], STRUCT, raises("U S N")),
    (NOTE, "getAccountSize", [TOKEN], I64, raises("U S")),
    (NOTE, "getAds", [TOKEN, (2, "adParameters", STRUCT)], LIST(STRUCT), raises("U S")),
    (NOTE, "getRandomAd", [TOKEN, (2, "adParameters", STRUCT)], STRUCT, raises("U S")),
    (NOTE, "getPublicNotebook", [(1, "userId", I32), (2, "publicUri", STRING)], STRUCT,
     raises("S N")),
    (NOTE, "createSharedNotebook", [TOKEN, (2, "sharedNotebook", STRUCT)], STRUCT,
     raises("U N S")),
    (NOTE, "sendMessageToSharedNotebookMembers", [TOKEN, (2, "notebookGuid", STRING),
                                                  (3, "messageText", STRING),
                                                  (4, "recipients", LIST(STRING))],
     I32, raises("U N S")),
    (NOTE, "listSharedNotebooks", [TOKEN], LIST(STRUCT), raises("U N S")),
    (NOTE, "expungeSharedNotebooks", [TOKEN, (2, "sharedNotebookIds", LIST(I64))], I32,
     raises("U N S")),
    (NOTE, "createLinkedNotebook", [TOKEN, (2, "linkedNotebook", STRUCT)], STRUCT,
     raises("U N S")),
    (NOTE, "updateLinkedNotebook", [TOKEN, (2, "linkedNotebook", STRUCT)], I32,
     raises("U N S")),
    (NOTE, "listLinkedNotebooks", [TOKEN], LIST(STRUCT), raises("U N S")),
    (NOTE, "expungeLinkedNotebook", [TOKEN, (2, "guid", STRING)], I32, raises("U N S")),
    (NOTE, "authenticateToSharedNotebook", [(1, "shareKey", STRING),
                                            (2, "authenticationToken", STRING)], STRUCT,
     raises("U N S")),
    (NOTE, "getSharedNotebookByAuth", [TOKEN], STRUCT, raises("U N S")),
    (NOTE, "emailNote", [TOKEN, (2, "parameters", STRUCT)], VOID, raises("U N S")),
    (NOTE, "shareNote", [TOKEN, (2, "guid", STRING)], STRING, raises("U N S")),
    (NOTE, "stopSharingNote", [TOKEN, (2, "guid", STRING)], VOID, raises("U N S")),
    (NOTE, "authenticateToSharedNote", [(1, "guid", STRING), (2, "noteKey", STRING)], STRUCT,
     raises("U N S")),

    # user store, in interface order
    (USER, "checkVersion", [(1, "clientName", STRING), (2, "edamVersionMajor", I16),
                            (3, "edamVersionMinor", I16)], BOOL, ()),
    (USER, "authenticate", [(1, "username", STRING), (2, "password", STRING),
                            (3, "consumerKey", STRING), (4, "consumerSecret", STRING)],
     STRUCT, raises("U S")),
    (USER, "refreshAuthentication", [TOKEN], STRUCT, raises("U S")),
    (USER, "getUser", [TOKEN], STRUCT, raises("U S")),
    (USER, "getPublicUserInfo", [(1, "username", STRING)], STRUCT, raises("N S U")),
    (USER, "getPremiumInfo", [TOKEN], STRUCT, raises("U S")),
]


class Operation:
    def __init__(self, store, name, params, result, exceptions):
        self.store = store
        self.name = name
        self.params = {pid: (pname, ty) for pid, pname, ty in params}
        self.order = [pid for pid, _, _ in params]
        self.result = result
        self.exceptions = dict((ename, eid) for eid, ename in exceptions)


STORES = {NOTE: {}, USER: {}}
for _entry in OPERATIONS:
    _op = Operation(*_entry)
    assert _op.name not in STORES[_op.store], _op.name
    STORES[_op.store][_op.name] = _op
assert len(STORES[NOTE]) == 74 and len(STORES[USER]) == 6

# ---------------------------------------------------------------------------
# Reading a call.

MAX_DEPTH = 64


class Malformed(Exception):
    pass


def read_text(proto, where, problems):
    raw = proto.readBinary()
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        problems.append("%s: text is not UTF-8" % where)
        return raw.decode("utf-8", "replace")


def skip(proto, wire, depth=0):
    """Passes over one value of any wire type without decoding texts."""
    if depth > MAX_DEPTH:
        raise Malformed("values nested too deep")
    if wire in (TType.BOOL, TType.BYTE):
        proto.readByte()
    elif wire == TType.I16:
        proto.readI16()
    elif wire == TType.I32:
        proto.readI32()
    elif wire == TType.I64:
        proto.readI64()
    elif wire == TType.DOUBLE:
        proto.readDouble()
    elif wire == TType.STRING:
        proto.readBinary()
    elif wire == TType.STRUCT:
        proto.readStructBegin()
        while True:
            _, ftype, _ = proto.readFieldBegin()
            if ftype == TType.STOP:
                break
            skip(proto, ftype, depth + 1)
            proto.readFieldEnd()
        proto.readStructEnd()
    elif wire == TType.MAP:
        ktype, vtype, size = proto.readMapBegin()
        for _ in range(size):
            skip(proto, ktype, depth + 1)
            skip(proto, vtype, depth + 1)
        proto.readMapEnd()
    elif wire in (TType.SET, TType.LIST):
        etype, size = proto.readListBegin()
        for _ in range(size):
            skip(proto, etype, depth + 1)
        proto.readListEnd()
    else:
        raise Malformed("unknown wire type %d" % wire)


def read_value(proto, ty, where, problems):
    """Reads a value of the declared type (the wire type already matched)."""
    if ty.kind == "string":
        return read_text(proto, where, problems)
    if ty.kind == "bool":
        return proto.readBool()
    if ty.kind == "i32":
        return proto.readI32()
    if ty.kind == "list":
        etype, size = proto.readListBegin()
        if size < 0:
            raise Malformed("%s: negative list size %d" % (where, size))
        if etype != ty.elem.wire:
            problems.append("%s: list element wire type %s, expected %s"
                            % (where, wire_name(etype), wire_name(ty.elem.wire)))
            for _ in range(size):
                skip(proto, etype)
            proto.readListEnd()
            return None
        items = [read_value(proto, ty.elem, "%s[%d]" % (where, i), problems)
                 for i in range(size)]
        proto.readListEnd()
        return items
    if ty.kind == "struct":
        return read_struct_texts(proto)
    skip(proto, ty.wire)
    return None


def read_struct_texts(proto):
    """Reads a struct argument: its top-level string fields by id, the rest skipped."""
    texts = {}
    proto.readStructBegin()
    while True:
        _, ftype, fid = proto.readFieldBegin()
        if ftype == TType.STOP:
            break
        if ftype == TType.STRING:
            texts[fid] = proto.readBinary().decode("utf-8", "replace")
        else:
            skip(proto, ftype)
        proto.readFieldEnd()
    proto.readStructEnd()
    return texts


def read_message_begin(proto):
    """(name bytes, message type, sequence id, strict header?)"""
    head = proto.readI32()
    if head < 0:
        version = head & TBinaryProtocol.VERSION_MASK
        if version != TBinaryProtocol.VERSION_1:
            raise Malformed("bad protocol version 0x%08x" % (head & 0xffffffff))
        name = proto.readBinary()
        seqid = proto.readI32()
        return name, head & TBinaryProtocol.TYPE_MASK, seqid, True
    name = proto.trans.readAll(head)
    mtype = proto.readByte()
    seqid = proto.readI32()
    return name, mtype, seqid, False


def read_call(store, body):
    """Reads and checks one call. Returns a dict with name, seqid, strict, op,
    args (field id -> value), count and problems."""
    call = {"name": None, "seqid": None, "strict": True, "op": None,
            "args": {}, "count": 0, "problems": []}
    problems = call["problems"]
    trans = TMemoryBuffer(body)
    proto = TBinaryProtocol(trans, strictRead=False, strictWrite=True)
    try:
        raw_name, mtype, seqid, strict = read_message_begin(proto)
        call["strict"], call["seqid"] = strict, seqid
        try:
            call["name"] = raw_name.decode("utf-8")
        except UnicodeDecodeError:
            call["name"] = raw_name.decode("utf-8", "replace")
            problems.append("operation name is not UTF-8")
        if mtype != TMessageType.CALL:
            problems.append("message type %d, expected 1 (call)" % mtype)
        op = STORES[store].get(call["name"])
        if op is None:
            problems.append("%r is not an operation of the %s store" % (call["name"], store))
            skip(proto, TType.STRUCT)
        else:
            call["op"] = op
            proto.readStructBegin()
            seen = set()
            while True:
                _, ftype, fid = proto.readFieldBegin()
                if ftype == TType.STOP:
                    break
                call["count"] += 1
                if fid in seen:
                    problems.append("field %d comes twice" % fid)
                seen.add(fid)
                param = op.params.get(fid)
                if param is None:
                    problems.append("field %d (wire type %s): %s has no such parameter"
                                    % (fid, wire_name(ftype), op.name))
                    skip(proto, ftype)
                elif ftype != param[1].wire:
                    problems.append("field %d %s: wire type %s, expected %s"
                                    % (fid, param[0], wire_name(ftype), wire_name(param[1].wire)))
                    skip(proto, ftype)
                else:
                    where = "field %d %s" % (fid, param[0])
                    value = read_value(proto, param[1], where, problems)
                    call["args"].setdefault(fid, value)
                proto.readFieldEnd()
            proto.readStructEnd()
        proto.readMessageEnd()
        rest = len(body) - trans._buffer.tell()
        if rest:
            problems.append("%d bytes after the end of the message" % rest)
    except Malformed as e:
        problems.append("malformed message: %s" % e)
    except Exception as e:  # a short body, a bad length: the runtime's own errors
        problems.append("malformed message: %s: %s" % (type(e).__name__, str(e) or "truncated"))
    return call


# ---------------------------------------------------------------------------
# Answering a call.

def write_value(proto, ty, value):
    if ty.kind == "bool":
        proto.writeBool(value)
    elif ty.kind == "i16":
        proto.writeI16(value)
    elif ty.kind == "i32":
        proto.writeI32(value)
    elif ty.kind == "i64":
        proto.writeI64(value)
    elif ty.kind in ("string", "binary"):
        proto.writeBinary(value.encode("utf-8"))
    elif ty.kind == "struct":
        proto.writeStructBegin("")
        proto.writeFieldStop()
        proto.writeStructEnd()
    elif ty.kind == "list":
        proto.writeListBegin(ty.elem.wire, len(value))
        for item in value:
            write_value(proto, ty.elem, item)
        proto.writeListEnd()


def success_value(op, count):
    kind = op.result.kind
    if kind == "bool":
        return True
    if kind == "i32":
        return count
    if kind == "i64":
        return (1 << 40) + count
    if kind in ("string", "binary"):
        return "fake:" + op.name
    if kind == "list":
        return ["fake:" + op.name] if op.result.elem.kind == "string" else []
    return None  # struct: written empty


def write_exception_struct(proto, which):
    proto.writeStructBegin(which)
    if which == "notFoundException":
        proto.writeFieldBegin("identifier", TType.STRING, 1)
        proto.writeString("fake")
    else:
        proto.writeFieldBegin("errorCode", TType.I32, 1)
        proto.writeI32(2)
    proto.writeFieldEnd()
    proto.writeFieldStop()
    proto.writeStructEnd()


def first_string(op, args):
    for pid in op.order:
        if op.params[pid][1].kind == "string":
            return args.get(pid)
    return None


def answer(call):
    trans = TMemoryBuffer()
    proto = TBinaryProtocol(trans, strictRead=False, strictWrite=call["strict"])
    name = call["name"] if call["name"] is not None else ""
    seqid = call["seqid"] if call["seqid"] is not None else 0
    if call["problems"]:
        proto.writeMessageBegin(name, TMessageType.EXCEPTION, seqid)
        TApplicationException(TApplicationException.PROTOCOL_ERROR,
                              "; ".join(call["problems"])).write(proto)
        proto.writeMessageEnd()
        return trans.getvalue()
    op = call["op"]
    proto.writeMessageBegin(name, TMessageType.REPLY, seqid)
    proto.writeStructBegin(op.name + "_result")
    chosen = first_string(op, call["args"])
    wanted = chosen[len("raise:"):] if isinstance(chosen, str) and chosen.startswith("raise:") else None
    if wanted in op.exceptions:
        proto.writeFieldBegin(wanted, TType.STRUCT, op.exceptions[wanted])
        write_exception_struct(proto, wanted)
        proto.writeFieldEnd()
    elif op.result is not VOID:
        proto.writeFieldBegin("success", op.result.wire, 0)
        write_value(proto, op.result, success_value(op, call["count"]))
        proto.writeFieldEnd()
    proto.writeFieldStop()
    proto.writeStructEnd()
    proto.writeMessageEnd()
    return trans.getvalue()


# ---------------------------------------------------------------------------
# The account (--account): answers of the calls a notes client makes.

ACCOUNT_PATH = None
ACCOUNT_OPS = {"checkVersion", "authenticate", "listNotebooks", "findNotes", "getNote"}
EXPIRED = 9


def load_account():
    with open(ACCOUNT_PATH, encoding="utf-8") as f:
        return json.load(f)


def write_struct(proto, fields):
    """fields: (id, wire type, value); a struct value is a field list, a list
    value (element wire type, items); None values are left out."""
    proto.writeStructBegin("")
    for fid, wire, value in fields:
        if value is None:
            continue
        proto.writeFieldBegin("", wire, fid)
        write_plain(proto, wire, value)
        proto.writeFieldEnd()
    proto.writeFieldStop()
    proto.writeStructEnd()


def write_plain(proto, wire, value):
    if wire == TType.BOOL:
        proto.writeBool(value)
    elif wire == TType.I32:
        proto.writeI32(value)
    elif wire == TType.STRING:
        proto.writeBinary(value.encode("utf-8"))
    elif wire == TType.STRUCT:
        write_struct(proto, value)
    elif wire == TType.LIST:
        elem, items = value
        proto.writeListBegin(elem, len(items))
        for item in items:
            write_plain(proto, elem, item)
        proto.writeListEnd()


def note_fields(note, with_content):
    return [(1, TType.STRING, note.get("guid")), (2, TType.STRING, note.get("title")),
            (3, TType.STRING, note.get("content") if with_content else None),
            (11, TType.STRING, note.get("notebookGuid"))]


def account_answer(acct, call):
    """(result field id, wire type, value) of the call's answer."""
    name, args = call["name"], call["args"]
    hold = acct.get("hold")
    if hold and os.path.exists(hold):
        with open(hold + ".waiting", "w", encoding="utf-8") as f:
            f.write(name)
        while os.path.exists(hold):
            time.sleep(0.02)
    if name == "checkVersion":
        return 0, TType.BOOL, bool(acct.get("versionOk", True))
    if name == "authenticate":
        if args.get(1) != acct.get("username") or args.get(2) != acct.get("password"):
            code = acct.get("authErrorCode", 8)
            return 1, TType.STRUCT, [(1, TType.I32, code)]
        user = [(1, TType.I32, 1), (2, TType.STRING, acct.get("username")),
                (14, TType.STRING, acct.get("shard"))] if acct.get("user", True) else None
        return 0, TType.STRUCT, [(2, TType.STRING, acct.get("token")), (4, TType.STRUCT, user)]
    if args.get(1) != acct.get("token"):
        return 1, TType.STRUCT, [(1, TType.I32, EXPIRED)]
    time.sleep(acct.get("slowMs", 0) / 1000.0)
    if name == "listNotebooks":
        books = [[(1, TType.STRING, b["guid"]), (2, TType.STRING, b["name"])]
                 for b in acct.get("notebooks", [])]
        return 0, TType.LIST, (TType.STRUCT, books)
    if name == "findNotes":
        wanted = (args.get(2) or {}).get(4)
        notes = [note_fields(n, False) for n in acct.get("notes", [])
                 if wanted is None or n.get("notebookGuid") == wanted]
        return 0, TType.STRUCT, [(1, TType.I32, 0), (2, TType.I32, len(notes)),
                                 (3, TType.LIST, (TType.STRUCT, notes))]
    for note in acct.get("notes", []):
        if note.get("guid") == args.get(2):
            return 0, TType.STRUCT, note_fields(note, bool(args.get(3)))
    return 3, TType.STRUCT, [(1, TType.STRING, "Note.guid")]


def answer_from_account(call):
    trans = TMemoryBuffer()
    proto = TBinaryProtocol(trans, strictRead=False, strictWrite=call["strict"])
    proto.writeMessageBegin(call["name"], TMessageType.REPLY, call["seqid"])
    fid, wire, value = account_answer(load_account(), call)
    proto.writeStructBegin("")
    proto.writeFieldBegin("", wire, fid)
    write_plain(proto, wire, value)
    proto.writeFieldEnd()
    proto.writeFieldStop()
    proto.writeStructEnd()
    proto.writeMessageEnd()
    return trans.getvalue()


def logged_args(call):
    if call["op"] is None or call["op"].store != NOTE:
        return {}
    return {str(k): v for k, v in call["args"].items() if isinstance(v, (bool, int, str))}


# ---------------------------------------------------------------------------
# HTTPS.

log_lock = threading.Lock()
LOG_PATH = None


def log(entry):
    line = json.dumps(entry, ensure_ascii=False) + "\n"
    with log_lock, open(LOG_PATH, "a", encoding="utf-8") as f:
        f.write(line)
        f.flush()


def store_for(path):
    path = path.split("?", 1)[0]
    if path == "/edam/user":
        return USER
    prefix = "/edam/note/"
    if path.startswith(prefix) and len(path) > len(prefix) and "/" not in path[len(prefix):]:
        return NOTE
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60

    def log_message(self, *args):
        pass

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def refuse(self, status, problem):
        log({"path": self.path, "op": None, "seqid": None, "ok": False, "problems": [problem]})
        self.send(status, (problem + "\n").encode("utf-8"), "text/plain; charset=utf-8")

    def do_POST(self):
        body = self.read_body()
        store = store_for(self.path)
        if store is None:
            self.refuse(404, "no store at %s" % self.path)
            return
        call = read_call(store, body)
        entry = {"path": self.path, "op": call["name"], "seqid": call["seqid"],
                 "ok": not call["problems"], "problems": call["problems"]}
        if ACCOUNT_PATH and not call["problems"] and call["name"] in ACCOUNT_OPS:
            begin = time.monotonic()
            reply = answer_from_account(call)
            entry.update({"agent": self.headers.get("User-Agent"), "args": logged_args(call),
                          "begin": begin, "end": time.monotonic()})
        else:
            reply = answer(call)
        log(entry)
        self.send(200, reply, "application/x-thrift")

    def do_GET(self):
        self.refuse(405, "%s is not served; the stores take POST" % self.command)

    do_PUT = do_DELETE = do_GET


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context):
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.settimeout(Handler.timeout)
        # The handshake happens on the handler's thread, at its first read, so
        # a client that stalls in it holds up no one else.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        pass  # a client that goes away mid-request is not our business


def main():
    global LOG_PATH, ACCOUNT_PATH
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--account")
    args = parser.parse_args()
    LOG_PATH = args.log
    ACCOUNT_PATH = args.account
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(context)
    port = server.server_address[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d" % port)
    os.rename(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
