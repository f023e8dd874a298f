#!/usr/bin/env python3
# Fills a mailbox of the fixture Dovecot for the mail screens' benchmark:
# creates it (once) and appends dated plain-text messages from alice until
# it holds the count asked for.
import imaplib, ssl, sys
from email.message import EmailMessage
from email.utils import format_datetime
from datetime import datetime, timedelta, timezone

port, cafile, password, mailbox, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
imap = imaplib.IMAP4_SSL("127.0.0.1", port, ssl_context=ssl.create_default_context(cafile=cafile))
imap.login("alice", password)
imap.create(mailbox)
have = int(imap.select(mailbox)[1][0])
start = datetime(2012, 3, 12, 9, 0, tzinfo=timezone.utc)
for i in range(have, count):
    m = EmailMessage()
    m["From"] = "Bob Sender <bob@example.org>"
    m["To"] = "alice@example.org"
    m["Subject"] = "Message %d of the benchmark mailbox" % (i + 1)
    m["Date"] = format_datetime(start + timedelta(minutes=i))
    m.set_content("Body of message %d.\n" % (i + 1))
    imap.append(mailbox, None, None, m.as_bytes())
print(int(imap.select(mailbox)[1][0]))
imap.logout()
