"""Reads a feed with feedparser and prints, as JSON, the values the feed
client's objects must agree with."""
import json
import sys

import feedparser


def links(item):
    return [{"rel": l.get("rel"), "type": l.get("type"), "href": l.get("href")} for l in item.get("links", [])]


def categories(item):
    return [{"scheme": t.get("scheme"), "term": t.get("term"), "label": t.get("label")} for t in item.get("tags", [])]


def authors(item):
    return [{"name": a.get("name"), "email": a.get("email")} for a in item.get("authors", [])]


parsed = feedparser.parse(sys.argv[1])
feed = parsed.feed
print(json.dumps({
    "title": feed.get("title"), "id": feed.get("id"), "updated": feed.get("updated"),
    "links": links(feed), "categories": categories(feed), "authors": authors(feed),
    "entries": [{"title": e.get("title"), "id": e.get("id"), "updated": e.get("updated"),
                 "links": links(e), "categories": categories(e), "authors": authors(e)} for e in parsed.entries],
}))
