#!/usr/bin/env python3
"""Fills the desktop's built-in address book of a private Evolution Data
Server with the cards of a vCard file, through EDS's own Python bindings
(not our reader), then writes the marker file named second. Retries while
the registry and the address-book factory come up."""
import sys
import time

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("EBook", "1.2")
gi.require_version("EBookContacts", "1.2")
from gi.repository import EBook, EBookContacts, EDataServer, GLib  # noqa: E402


def retry(call, seconds=120):
    """call() until it answers something, through the errors of services
    still starting."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            answer = call()
            if answer is not None:
                return answer
        except GLib.Error:
            if time.monotonic() > deadline:
                raise
        if time.monotonic() > deadline:
            raise RuntimeError("no answer in %d seconds" % seconds)
        time.sleep(0.1)


def cards(text):
    out, current = [], []
    for line in text.splitlines():
        current.append(line)
        if line.strip().upper() == "END:VCARD":
            out.append("\r\n".join(current) + "\r\n")
            current = []
    return out


registry = retry(lambda: EDataServer.SourceRegistry.new_sync(None))
# The registry answers before it has loaded its sources.
source = retry(registry.ref_builtin_address_book)
client = retry(lambda: EBook.BookClient.connect_sync(source, 30, None))
with open(sys.argv[1], encoding="utf-8") as f:
    contacts = [EBookContacts.Contact.new_from_vcard(c) for c in cards(f.read())]
client.add_contacts_sync(contacts, EBookContacts.BookOperationFlags.NONE, None)
open(sys.argv[2], "w").close()
