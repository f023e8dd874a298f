#!/usr/bin/env python3
# The reference for the IMAP header benchmark: imaplib + email fetch and
# decode 1,000 headers (40 pages of 25, with UIDs, over TLS) from the fixture
# Dovecot, as the engine does. Prints the seconds the pages took.
import imaplib, ssl, sys, time
from email.header import decode_header, make_header
from email.parser import BytesHeaderParser
from email.utils import getaddresses, parsedate_to_datetime

port, cafile, password, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
context = ssl.create_default_context(cafile=cafile)
imap = imaplib.IMAP4_SSL("127.0.0.1", port, ssl_context=context)
imap.login("alice", password)
n = int(imap.select("INBOX")[1][0])
parser = BytesHeaderParser()

def text(value):
    return str(make_header(decode_header(value))) if value else ""

start = time.perf_counter()
for page in range(40):
    first = (page * 25) % (n - 25) + 1
    _, data = imap.fetch("%d:%d" % (first, first + 24), "BODY.PEEK[HEADER]")
    _, uids = imap.fetch("%d:%d" % (first, first + 24), "UID")
    for item in data:
        if isinstance(item, tuple):
            h = parser.parsebytes(item[1])
            text(h["Subject"])
            [text(a) for a in h.get_all("From", [])]
            [text(a) for a in h.get_all("To", [])]
            if h["Date"]:
                parsedate_to_datetime(h["Date"])
    assert len(uids) == 25
print(time.perf_counter() - start)
imap.logout()
