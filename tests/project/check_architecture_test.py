#!/usr/bin/env python3
"""scripts/check-architecture on a small tree that keeps every rule, and on
copies that each break one: the clean tree passes, each broken one fails with
its finding."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-architecture"

DOC = """# Architecture

## Module graph

```
app (src/app) ──▶ ui
ui ──▶ core, Qt Widgets
core ──▶ Qt Core (+ zlib)
```

## Logging

- `tw.core` in src/core/Log.h; `tw.ui` in src/ui/UiLog.h.
"""

LINKS = {  # target: (folder, linked items)
    "app": ("src/app", ["ui"]),
    "ui": ("src/ui", ["core", "Qt6::Widgets"]),
    "core": ("src/core", ["Qt6::Core", "$<LINK_ONLY:ZLIB::ZLIB>"]),
    "core_tests": ("tests/core", ["core", "app"]),       # tests are not held to the graph
    "bench": ("tools/bench", ["app", "core_tests"]),     # nor are the benchmarks
}

SOURCES = {
    "src/core/Log.cpp": 'Q_LOGGING_CATEGORY(lcCore, "tw.core")\n',
    "src/ui/UiLog.cpp": 'Q_LOGGING_CATEGORY(lcUi, "tw.ui", QtWarningMsg)\n',
    "src/core/Names.h": 'inline const QString DoneNotification = QStringLiteral("DoneNotification");\n',
    "src/ui/Screen.cpp": ('// Posts "DoneNotification"; never qWarning("...") here.\n'
                          'void f() { post(DoneNotification); qCWarning(lcUi, "no %s", "DoneNotification?"); }\n'
                          '/* qDebug() in a block comment\n * fprintf(stderr, "") too */\n'),
    "tools/printer/main.cpp": 'int main() { fprintf(stderr, "tools keep their standard error"); }\n',
    "src/app/main.cpp": 'int main() { fprintf(stderr, "usage: app"); } // answers the command line\n',
}


def add_line(doc, line):
    return doc.replace("```\n\n## Logging", line + "\n```\n\n## Logging")


# (what is broken, change to the doc, change to the links, files added or replaced, the finding)
BROKEN = [
    ("a link upwards", None, {"core": ("src/core", ["Qt6::Core", "ui"])}, {},
     "core links ui, which its line does not name"),
    ("a private link upwards", None, {"core": ("src/core", ["$<LINK_ONLY:app>"])}, {},
     "core links app, which its line does not name"),
    ("a link the line names but the build lacks", None, {"ui": ("src/ui", ["Qt6::Widgets"])}, {},
     "ui's line names core, which it does not link"),
    ("a library without a line", None, {"extra": ("src/extra", ["core"])}, {},
     "extra (src/extra) has no line in the graph"),
    ("a program without a line", None, {"tool": ("tools/tool", ["core"])}, {},
     "tool (tools/tool) has no line in the graph"),
    ("widgets where the line names none", None, {"core": ("src/core", ["Qt6::Core", "Qt6::Widgets"])}, {},
     "core links Qt6::Widgets, which its line does not name (Qt Widgets)"),
    ("a cycle in the graph", lambda d: add_line(d, "core ──▶ app"),
     {"core": ("src/core", ["Qt6::Core", "app"])}, {}, "a cycle: "),
    ("a category not listed", None, {}, {"src/core/More.cpp": 'Q_LOGGING_CATEGORY(lcMore, "tw.more")\n'},
     "tw.more (src/core/More.cpp:1) is not listed"),
    ("a listed category declared nowhere", lambda d: d.replace("`tw.ui`", "`tw.ui`, `tw.gone`"), {}, {},
     "tw.gone is listed in docs/ARCHITECTURE.md but declared nowhere"),
    ("a bare qWarning", None, {}, {"src/ui/Bare.cpp": 'void g() { qWarning("lost"); }\n'},
     "src/ui/Bare.cpp:1 writes around the module's category"),
    ("a bare qDebug stream", None, {}, {"src/ui/Bare.cpp": "void g() { qDebug() << 1; }\n"},
     "src/ui/Bare.cpp:1 writes around"),
    ("standard error under src", None, {}, {"src/ui/Bare.cpp": 'void g() { fprintf( stderr, "x"); }\n'},
     "src/ui/Bare.cpp:1 writes around"),
    ("std::cerr under src", None, {}, {"src/ui/Bare.cpp": 'void g() { std::cerr << "x"; }\n'},
     "src/ui/Bare.cpp:1 writes around"),
    ("a command line's answer outside the program", None, {},
     {"src/ui/Bare.cpp": 'void g() { fprintf(stderr, "x"); } // answers the command line\n'},
     "src/ui/Bare.cpp:1 writes around"),
    ("the program's standard error unmarked", None, {},
     {"src/app/main.cpp": 'int main() { fprintf(stderr, "lost"); }\n'}, "src/app/main.cpp:1 writes around"),
    ("a notification name typed again", None, {},
     {"src/ui/Other.cpp": 'void h() { observe(QStringLiteral("DoneNotification")); }\n'},
     '"DoneNotification" is typed 2 times (src/core/Names.h:1, src/ui/Other.cpp:1)'),
]


def make_tree(root, doc=DOC, links=None, files=None):
    (root / "docs").mkdir(parents=True)
    (root / "docs" / "ARCHITECTURE.md").write_text(doc)
    for rel, text in {**SOURCES, **(files or {})}.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_text(text)
    lines = "".join(f"{target}\t{folder}\t{';'.join(items)}\n"
                    for target, (folder, items) in {**LINKS, **(links or {})}.items())
    (root / "link-lines.txt").write_text(lines)


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root), str(root / "link-lines.txt")],
                          capture_output=True, text=True, check=False)


class CheckArchitecture(unittest.TestCase):
    def test_a_tree_that_keeps_every_rule_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(pathlib.Path(folder))
            result = run_check(pathlib.Path(folder))
            self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_each_broken_rule_is_found(self):
        for what, doc_change, links, files, finding in BROKEN:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                make_tree(root, doc_change(DOC) if doc_change else DOC, links, files)
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(finding, result.stdout)


if __name__ == "__main__":
    unittest.main()
