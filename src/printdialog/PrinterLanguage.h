#pragma once
// The printer kind and language table derived from the language list a
// printer reports (its "Printer Kind" string), for printers that report no
// kind of their own, and which kinds this application prints.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tw {

// The kind the language list names, by the kind table's list rules (the
// first that matches): ESC/Page-Color 1, ESC/Page 2, PostScript 4, ESC/P2 3,
// else 0. PostScript is any of "PostScript", "postscript", "POSTSCRIPT",
// "Script3" inside the list, or "PS" as a whole token: "LIPS" and "PSEUDO"
// are not.
int makeKind(const QString &printerKind);

// The language table the list names, kind as a decimal string to
// {"Pdl", "Kind", "Resolution"}. ESC/P2 counts (as ESC/P-R) only without an
// ESC/Page entry, lower-case "postscript" does not count, and a list that
// names none of them gets the one entry "0" (PostScript name, kind 0).
QVariantMap setLanguage(const QString &printerKind);

// Whether the application prints kind (the kind table's "printed").
bool checkPDL(int kind);

// The kinds of a language table in numeric order, the order the language
// list shows them.
QList<int> languageKinds(const QVariantMap &languages);

} // namespace tw
