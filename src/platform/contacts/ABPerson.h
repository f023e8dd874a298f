#pragma once
// One person of the contacts store, as the page layouts read it: names,
// work details, a date-only birthday, labelled multi-values, a note and a
// photo. Labels are the store's standard labels ("_$!<Home>!$_" ...) or
// "_$!<Other>!$_".
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tw {

using ABRecordID = int;

namespace ABLabel {
inline const QString Home = QStringLiteral("_$!<Home>!$_");
inline const QString Work = QStringLiteral("_$!<Work>!$_");
inline const QString Mobile = QStringLiteral("_$!<Mobile>!$_");
inline const QString Main = QStringLiteral("_$!<Main>!$_");
inline const QString HomeFAX = QStringLiteral("_$!<HomeFAX>!$_");
inline const QString WorkFAX = QStringLiteral("_$!<WorkFAX>!$_");
inline const QString Pager = QStringLiteral("_$!<Pager>!$_");
inline const QString HomePage = QStringLiteral("_$!<HomePage>!$_");
inline const QString Other = QStringLiteral("_$!<Other>!$_");
} // namespace ABLabel

struct ABAddress {
    QString street; // lines joined with "\n"
    QString city, state, zip, country;
    QString countryCode; // lower case, empty when absent
};

template <typename T> struct ABLabelled {
    QString label;
    T value;
};

struct ABPerson {
    ABRecordID recordID = 0;
    QString uid; // the card's own identifier (UID); empty when it has none
    QString fullName; // the name as the card writes it whole (FN)
    QString firstName, lastName, middleName, prefix, suffix;
    // The order the card gives its names in: 0 first name first, 1 last
    // name first; none where it does not say (AddressBook::compositeNameFormat).
    std::optional<int> nameOrder;
    QString phoneticFirstName, phoneticMiddleName, phoneticLastName;
    QString nickname, organization, department, jobTitle;
    QDate birthday; // a calendar date, no time and no zone; invalid when absent
    QString note;
    std::vector<ABLabelled<ABAddress>> addresses;
    std::vector<ABLabelled<QString>> emails, phones, urls;
    QByteArray imageData;
    QStringList groups; // CATEGORIES
};

} // namespace tw
