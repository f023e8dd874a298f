#pragma once
// The printer kind and language table derived from the language list a
// printer reports (its "Printer Kind" string), for printers that report no
// kind of their own, and which kinds this application prints.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tw {

// The kind the language list names: the row of the first of the kind
// table's list rules (listNames, in step order) that matches, else
// KindUnknown. A rule's text is found inside the list, or as a whole token
// ("PS" in "PCL,PS", not in "LIPS" or "PSEUDO").
int makeKind(const QString &printerKind);

// The language table the list names, kind as a decimal string to
// {"Pdl", "Kind", "Resolution"}: an entry for each matching list rule that
// gives one, unless the entry the rule gives way to is there already; a list
// that names none of them gets the one entry of KindUnknown (PostScript name).
QVariantMap setLanguage(const QString &printerKind);

// Whether the application prints kind (the kind table's "printed").
bool checkPDL(int kind);

// The kinds of a language table in numeric order, the order the language
// list shows them.
QList<int> languageKinds(const QVariantMap &languages);

} // namespace tw
