#pragma once
// A reader of vCard files (versions 2.1, 3.0 and 4.0) into contact records.
//
// - Lines end in CRLF or LF; folded lines (a blank or tab at the start of a
//   line) are joined, as are quoted-printable soft line breaks.
// - FN, UID, N, NICKNAME, ORG (organization; department), TITLE, BDAY (the date as
//   written, no zone), NOTE, ADR (with the RFC 8605 parameter CC), EMAIL,
//   TEL, URL, PHOTO (base64 or a data: address), CATEGORIES and
//   X-PHONETIC-FIRST-NAME, -MIDDLE-NAME, -LAST-NAME are read; the rest is
//   kept in the card's text but not read. The card's name order is the
//   one its FN writes N's names in (渡辺 健: last name first), else last
//   name first for names in Han, kana or Hangul, else not given.
// - TYPE values give the standard labels (cell → Mobile, fax with home or
//   work → HomeFAX / WorkFAX, pager, main, home, work, homepage); anything
//   else is "_$!<Other>!$_".
// - Bounds: a logical line of kMaxLineLength bytes, kMaxCards cards,
//   kMaxProperties properties a card, kMaxPhotoBytes of photo. A malformed
//   card (a line without a colon, a card without its end, too long a line,
//   too many properties) is reported with its line and skipped; too large a
//   photo is reported and dropped, the card kept.
#include "platform/contacts/ABPerson.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace tw {

struct VCardLimits {
    static constexpr int kMaxLineLength = 4 << 20;
    static constexpr int kMaxCards = 100000;
    static constexpr int kMaxProperties = 10000;
    static constexpr int kMaxPhotoBytes = 2 << 20;
};

struct VCardError {
    int line = 0; // 1-based line of the input
    QString message;
};

struct VCardCard {
    ABPerson person; // recordID left 0
    QByteArray text; // the card's own lines, CRLF-terminated, as read
    int firstLine = 0;
};

struct VCardReadResult {
    std::vector<VCardCard> cards;
    std::vector<VCardError> errors;
};

// With stopped, reading ends at the first card after it answers true (the
// cards before are kept).
VCardReadResult readVCards(const QByteArray &data, const std::function<bool()> &stopped = {});

// The standard label for a property's TYPE values (lower case).
QString labelForTypes(const QString &property, const QStringList &types);

} // namespace tw
