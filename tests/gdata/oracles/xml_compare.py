"""Compares two XML files with xml.etree (expat): every element keeps its
namespace URI, local name, attributes and (stripped) text; children of one
name keep their order. Prints the first difference and exits 1."""
import sys
import xml.etree.ElementTree as ET


def text(value):
    return (value or "").strip()


def compare(a, b, path):
    if a.tag != b.tag:
        return f"{path}: tag {a.tag} != {b.tag}"
    if a.attrib != b.attrib:
        return f"{path}/{a.tag}: attributes {a.attrib} != {b.attrib}"
    if text(a.text) != text(b.text):
        return f"{path}/{a.tag}: text {text(a.text)!r} != {text(b.text)!r}"
    tags = []
    for child in list(a) + list(b):
        if child.tag not in tags:
            tags.append(child.tag)
    for tag in tags:
        left, right = a.findall(tag), b.findall(tag)
        if len(left) != len(right):
            return f"{path}/{a.tag}: {len(left)} != {len(right)} children {tag}"
        for x, y in zip(left, right):
            problem = compare(x, y, f"{path}/{a.tag}")
            if problem:
                return problem
    return None


problem = compare(ET.parse(sys.argv[1]).getroot(), ET.parse(sys.argv[2]).getroot(), "")
if problem:
    print(problem)
    sys.exit(1)
print("same")
