#!/usr/bin/env python3
# A scripted IMAP peer for byte-exact corner cases that a real server does
# not produce: imap-script.py SCENARIO [--cert PEM --key KEY] --port-file F.
# Serves one connection at a time on 127.0.0.1 (TLS from the start with
# --cert), answers each command by the scenario and appends every line it
# receives to the --log file, so that tests can see what was (not) sent.
import argparse, os, socket, ssl, time

p = argparse.ArgumentParser()
p.add_argument("scenario")
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--port-file", required=True)
p.add_argument("--log", help="file that receives every line read")
a = p.parse_args()

GREETING = b"* OK [CAPABILITY IMAP4rev1 LITERAL+] script ready\r\n"

def tagged(tag, text):
    return tag + b" " + text + b"\r\n"

def trickle(send, data, pause):
    # One byte at a time, as a server that keeps a reply alive without
    # ever finishing it in time.
    for i in range(len(data)):
        send(data[i:i + 1])
        time.sleep(pause)

def answer(tag, command, send):
    word = command.split(b" ", 1)[0].upper()
    s = a.scenario
    if s == "trickle-login" and word == b"LOGIN":
        trickle(send, tagged(tag, b"OK logged in" + b" " * 400), 0.2)
        return False
    if s in ("trickle", "flowing") and word == b"LIST":
        send(b'* LIST () "/" INBOX\r\n' + tagged(tag, b"OK listed"))
        return True
    if s in ("trickle", "flowing") and word == b"UID" and b"BODYSTRUCTURE" in command.upper():
        send(b'* 1 FETCH (UID 7 BODYSTRUCTURE ("TEXT" "PLAIN" ("CHARSET" "us-ascii") NIL NIL "7BIT" %d 10))\r\n'
             % (400 if s == "trickle" else 16 * 65536) + tagged(tag, b"OK fetched"))
        return True
    if s == "trickle" and word in (b"FETCH", b"UID"):
        item = b"BODY[HEADER]" if word == b"FETCH" else b"UID 7 BODY[1]"
        send(b"* 1 FETCH (" + item + b" {400}\r\n")
        trickle(send, b"x" * 400 + b")\r\n" + tagged(tag, b"OK fetched"), 0.2)
        return False
    if s == "flowing" and word == b"UID":
        # A body of 16 chunks of 64 KiB, a chunk every quarter of a second:
        # slower than the silence limit in all, each chunk well within it.
        send(b"* 1 FETCH (UID 7 BODY[1] {%d}\r\n" % (16 * 65536))
        for i in range(16):
            send(b"y" * 65536)
            time.sleep(0.25)
        send(b")\r\n" + tagged(tag, b"OK fetched"))
        return True
    if word == b"LOGOUT":
        send(b"* BYE bye\r\n" + tagged(tag, b"OK bye"))
        return False
    if s == "silence" and word == b"LOGIN":
        time.sleep(5)
        return False
    if s == "no-bad" and word in (b"LOGIN", b"LIST"):
        send(tagged(tag, b"NO [AUTHENTICATIONFAILED] no") if word == b"LOGIN" else tagged(tag, b"BAD what"))
        return True
    if s == "okay" and word == b"LOGIN":
        send(tagged(tag, b"OKAY almost"))
        return True
    if word == b"LOGIN":
        if s == "split-tag":
            send(b"* OK first\r\n" + tag + b" O")
            time.sleep(0.3)
            send(b"K logged in\r\n")
        else:
            send(tagged(tag, b"OK logged in"))
        return True
    if word == b"SELECT":
        send(b"* 3 EXISTS\r\n* 0 RECENT\r\n" + tagged(tag, b"OK selected"))
        return True
    if word == b"FETCH" and command.endswith(b" UID"):
        send(b"* 1 FETCH (UID 11)\r\n* 4 EXISTS\r\n* 2 FETCH (UID 12)\r\n* 3 FETCH (UID 13)\r\n"
             + tagged(tag, b"OK done"))
        return True
    if word == b"FETCH" and s == "huge-literal":
        send(b"* 1 FETCH (BODY[HEADER] {2147483648}\r\n" + b"x" * 4096)
        time.sleep(1)
        return False
    if word == b"FETCH":
        h = b"Subject: one\r\n\r\n"
        send(b"* 1 FETCH (BODY[HEADER] {%d}\r\n%s)\r\n* 4 EXISTS\r\n" % (len(h), h)
             + b"* 2 FETCH (BODY[HEADER] {%d}\r\n%s)\r\n" % (len(h), h.replace(b"one", b"two"))
             + tagged(tag, b"OK done"))
        return True
    send(tagged(tag, b"BAD unknown"))
    return True

def serve(conn, log):
    def send(b):
        conn.sendall(b)
    greeting = GREETING
    if a.scenario == "no-starttls":
        greeting = b"* OK [CAPABILITY IMAP4rev1] no tls here\r\n"
    send(greeting)
    f = conn.makefile("rb")
    while True:
        line = f.readline()
        if not line:
            return
        log.write(line)
        log.flush()
        tag, _, command = line.rstrip(b"\r\n").partition(b" ")
        if not answer(tag, command, send):
            return

srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(4)
context = None
if a.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
with open(a.port_file + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(a.port_file + ".tmp", a.port_file)
with open(a.log or os.devnull, "ab") as log:
    while True:
        conn, _ = srv.accept()
        try:
            if context:
                conn = context.wrap_socket(conn, server_side=True)
            serve(conn, log)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass
