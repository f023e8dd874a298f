#!/usr/bin/env python3
# Printers that misbehave, for the transports' tests: fault-printer.py MODE
# [--log FILE] --port-file F (started through python-https.sh, which prints
# the pid and the port). Listens on 127.0.0.1 with the system's default
# socket buffers and serves each connection by MODE; --log receives one line
# a connection saying what the peer got ("read N", "requests N").
#
# Raw port:
#   raw-never-read     accepts and never reads
#   raw-never-accept   never accepts (the kernel's backlog takes the connection)
#   raw-read-close     reads to the end of the job, then closes
#   raw-slow-read      reads 4 KiB every 50 ms to the end, then closes
#   raw-read-keep-open reads to the end and keeps the connection open
#   raw-read-chatter   reads to the end, then trickles status bytes, a byte every 200 ms, never closing
#   raw-half-close     ends its sending side at once, never reads, keeps the connection open
# LPR (RFC 1179):
#   lpr-never-read     acknowledges every command, never reads the data file
#   lpr-close          reads the data file to its end, closes without an answer
#   lpr-reset          reads one byte of the data file, closes with the rest unread (a reset)
#   lpr-refuse-data    reads the data file to its end, answers 1
#   lpr-refuse-slowly  answers the first command with 1 and the first letter of
#                      "queue tw is disabled", the rest of the line a byte every
#                      50 ms, then keeps the connection open
#   lpr-half-close     acknowledges the data-file command and ends its sending
#                      side with that byte, never reads the data file, keeps the
#                      connection open
#   lpr-half-close-part  the same, but reads 20 KiB of the data file ("read N")
#   lpr-half-close-read  the same, but reads the data file to its end ("read N")
# USB sharing (24-byte big-endian frame headers):
#   usb-garbage        answers the opening frame with a length of 0xFFFFFFFF and zeros
#   usb-wrong-serial   answers each frame with serial 99
#   usb-trickle        answers the opening frame with a 1000-byte payload, a byte every 200 ms
# IPP over HTTP:
#   ipp-read-close     reads each request whole, closes without a reply
#   ipp-cut-reply      reads each request whole, answers "Content-Length: 100" with 5 bytes, closes
#   ipp-trickle        reads each request whole, trickles its reply a byte every 200 ms
#   ipp-garbage        reads each request whole, answers bytes that are not HTTP, keeps the connection open
#   ipp-wrong-id       reads each request whole, answers success to request 99
#   ipp-continue       answers "100 Continue" to each request's head, then
#                      reads the request whole and answers "102 Processing" with
#                      a header, then success to the request
#   ipp-reset          reads each request but its last byte, and once that byte
#                      came closes with it unread (a reset)
import argparse, os, select, socket, struct, threading, time

p = argparse.ArgumentParser()
p.add_argument("mode")
p.add_argument("--log")
p.add_argument("--port-file", required=True)
a = p.parse_args()
mode = a.mode


def log(line):
    if a.log:
        with open(a.log, "a") as f:
            f.write(line + "\n")


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data


def read_line(conn):
    line = b""
    while not line.endswith(b"\n"):
        c = conn.recv(1)
        if not c:
            break
        line += c
    return line


def read_to_end(conn, pause=0.0, piece=65536):
    total = 0
    while True:
        data = conn.recv(piece)
        if not data:
            return total
        total += len(data)
        if pause:
            time.sleep(pause)


def answer_and_end(conn, byte):
    # The byte and the end of the sending side go in one segment, so that the
    # client finds the end as soon as it has the byte.
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
    conn.sendall(byte)
    conn.shutdown(socket.SHUT_WR)


def hold():
    while True:
        time.sleep(3600)


def trickle(conn, data):
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(0.2)


def raw(conn):
    if mode == "raw-half-close":
        conn.shutdown(socket.SHUT_WR)
    if mode in ("raw-never-read", "raw-half-close"):
        hold()
    total = read_to_end(conn, *((0.05, 4096) if mode == "raw-slow-read" else ()))
    log("read %d" % total)
    if mode == "raw-read-keep-open":
        hold()
    if mode == "raw-read-chatter":
        while True:
            trickle(conn, b"@PJL USTATUS DEVICE\r\nCODE=10001\r\n")


def lpr(conn):
    read_line(conn)                          # \002queue
    if mode == "lpr-refuse-slowly":
        conn.sendall(b"\1q")
        for c in b"ueue tw is disabled\n":
            time.sleep(0.05)
            conn.sendall(bytes([c]))
        hold()
    conn.sendall(b"\0")
    line = read_line(conn)                   # \002length cfA...
    conn.sendall(b"\0")
    read_exactly(conn, int(line[1:].split()[0]) + 1)
    conn.sendall(b"\0")
    read_line(conn)                          # \003length dfA...
    if mode.startswith("lpr-half-close"):
        answer_and_end(conn, b"\0")
        if mode == "lpr-half-close-part":
            log("read %d" % len(read_exactly(conn, 20480)))
        if mode == "lpr-half-close-read":
            log("read %d" % read_to_end(conn))
        hold()
    conn.sendall(b"\0")
    if mode == "lpr-never-read":
        hold()
    if mode == "lpr-reset":
        log("read %d" % len(conn.recv(1)))
        return
    log("read %d" % read_to_end(conn))
    if mode == "lpr-refuse-data":
        conn.sendall(b"\1")


def header(version, kind, serial, length, link=0):
    return struct.pack(">6I", version, kind, serial, length, 0, link)


def usb(conn):
    while True:
        head = read_exactly(conn, 24)
        if len(head) < 24:
            return
        version, kind, serial, length, _, _ = struct.unpack(">6I", head)
        read_exactly(conn, length)
        if mode == "usb-garbage":
            conn.sendall(header(0xFFFFFFFF, 0, 0, 0xFFFFFFFF) + bytes(4096))
            hold()
        if mode == "usb-wrong-serial":
            conn.sendall(header(1, kind, 99, 0))
        if mode == "usb-trickle":
            conn.sendall(header(1, kind, serial, 1000))
            trickle(conn, bytes(1000))
            return


def ipp(conn):
    requests = 0
    while True:
        head = b""
        while b"\r\n\r\n" not in head:
            # A byte at a time where the last byte of the request must stay unread.
            piece = conn.recv(1 if mode == "ipp-reset" else 4096)
            if not piece:
                log("requests %d" % requests)
                return
            head += piece
        top, _, body = head.partition(b"\r\n\r\n")
        length = 0
        for line in top.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        if mode == "ipp-reset":
            read_exactly(conn, length - len(body) - 1)
            select.select([conn], [], [])
            log("requests %d" % (requests + 1))
            return
        if mode == "ipp-continue":
            conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        body += read_exactly(conn, length - len(body))
        requests += 1
        log("requests %d" % requests)
        if mode == "ipp-read-close":
            return
        reply = b"\1\1\0\0\0\0\0\1\3"
        if mode == "ipp-garbage":
            conn.sendall(b"SSH-2.0-OpenSSH_9.2\r\n")
            hold()
        if mode == "ipp-continue":
            conn.sendall(b"HTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\n")
            reply = b"\1\1\0\0" + body[4:8] + b"\3"
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                         % len(reply) + reply)
            continue
        if mode == "ipp-wrong-id":
            reply = b"\1\1\0\0\0\0\0\x63\3"
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                         % len(reply) + reply)
            continue
        if mode == "ipp-cut-reply":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100\r\n\r\n"
                         + reply[:5])
            return
        trickle(conn, b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                % len(reply) + reply)
        return


def serve(conn):
    try:
        if mode.startswith("raw-"):
            raw(conn)
        elif mode.startswith("lpr-"):
            lpr(conn)
        elif mode.startswith("usb-"):
            usb(conn)
        else:
            ipp(conn)
    except OSError:
        pass
    finally:
        conn.close()


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(8)
with open(a.port_file + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(a.port_file + ".tmp", a.port_file)
if mode == "raw-never-accept":
    hold()
while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
