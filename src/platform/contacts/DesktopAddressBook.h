#pragma once
// The desktop's address books, read through Evolution Data Server, behind an
// interface that a plug-in of its own implements (EdsPlugin.cpp, the module
// tw_eds). The contacts store loads the plug-in when it first reads the
// desktop's people, so that a program which never shows contacts does not
// load libebook and everything under it. The plug-in uses Qt Core and
// libebook alone, none of our libraries.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tw::eds {

struct Card {
    QString uid; // the address book's and the contact's identifiers, unique on the desktop
    QByteArray vcard; // the contact as a vCard 3.0 text
};

class Reader {
public:
    // Every contact of every enabled address book. False, with the reason in
    // *error, when the desktop's registry of address books cannot be
    // reached (no session bus, no Evolution Data Server); an address book
    // that cannot be opened is left out.
    virtual bool readCards(QList<Card> *cards, QString *error) const = 0;

protected:
    ~Reader() = default;
};

// The plug-in's one entry point: its reader, which lives as long as the process.
using ReaderEntry = const Reader *(*)();
inline constexpr const char *kReaderEntryName = "twEdsReader";

} // namespace tw::eds
