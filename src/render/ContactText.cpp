/*
 * Composes the strings printed on contact pages and address labels from address book records.
 * Names, phonetic lines and addresses for contact pages come straight from a person or an address,
 * in an order picked by a format number. A label takes two steps: labelFor packs a person and one
 * address into a PersonStatus, then labelName and labelAddress read it back as lines. The address
 * fields in that PersonStatus already carry their trailing blanks, which is why labelAddress
 * simply concatenates them.
 */
#include "render/ContactText.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/LocalizedStrings.h"

#include <QStringList>

namespace tw {

namespace {

// Empty parts go before the join, so they leave no double blanks: "Dr", "Ann", "", "Lee", ""
// becomes "Dr Ann Lee".
QString joined(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(u' ');
}

QString withBlank(const QString &field) { return field.isEmpty() ? QString() : field + u' '; }

} // namespace

QString nameLine(const QString &prefix, const QString &first, const QString &middle, const QString &last, const QString &suffix,
                 int nameFormat)
{
    return nameFormat == 0 ? joined({prefix, first, middle, last, suffix}) : joined({prefix, last, middle, first, suffix});
}

QString nameLine(const ABPerson &p, int nameFormat)
{
    const QString names = nameLine(p.prefix, p.firstName, p.middleName, p.lastName, p.suffix, nameFormat);
    // A prefix, middle name or suffix alone keeps the composed line; fullName steps in when all
    // five parts are empty.
    return names.isEmpty() && p.firstName.isEmpty() && p.lastName.isEmpty() ? p.fullName : names;
}

QString phoneticLine(const ABPerson &p, int nameFormat)
{
    return nameFormat == 0 ? joined({p.phoneticFirstName, p.phoneticMiddleName, p.phoneticLastName})
                           : joined({p.phoneticLastName, p.phoneticMiddleName, p.phoneticFirstName});
}

QString addressText(const ABAddress &a, int addressFormat, bool listPage)
{
    switch (addressFormat) {
    case 0:
        return withBlank(a.street) + withBlank(a.city) + withBlank(a.state) + withBlank(a.zip);
    case 1: {
        const QString rest = withBlank(a.state) + withBlank(a.city) + withBlank(a.street);
        // The ZIP keeps its blank ahead of the line break. An empty ZIP takes the other return, so
        // the text does not open with an empty line.
        if (listPage && !a.zip.isEmpty())
            return withBlank(a.zip) + u'\n' + rest;
        return withBlank(a.zip) + rest;
    }
    case 2:
        return withBlank(a.street) + withBlank(a.zip) + withBlank(a.city) + withBlank(a.state);
    default:
        return {};
    }
}

QString AddressLabelString(const QString &label)
{
    // The second column holds lookup keys for the localized strings, blanks and colon included;
    // altering a blank there changes the key.
    static const char *const kStandard[][2] = {
        {"_$!<Home>!$_", " Home : "},   {"_$!<Work>!$_", " Work : "},         {"_$!<Mobile>!$_", " Mobile : "},
        {"_$!<Main>!$_", " Main : "},   {"_$!<HomeFAX>!$_", " HomeFAX : "},   {"_$!<WorkFAX>!$_", " WorkFAX : "},
        {"_$!<Pager>!$_", " Pager : "}, {"_$!<HomePage>!$_", " HomePage : "},
    };
    for (const auto &row : kStandard)
        if (label == QLatin1StringView(row[0]))
            return localizedStringOrEmpty(QLatin1StringView(row[1]));
    return localizedStringOrEmpty(QStringLiteral(" Other : "));
}

QString birthdayText(const QDate &date) { return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

PersonStatus labelFor(const ABPerson &p, const ABAddress &a, int addressFormat)
{
    const QString code = a.countryCode;
    const bool japanese = code.isEmpty() || code == u"jp" || code == u"ja";
    QString zip = withBlank(a.zip);
    // An address without a country code counts as Japanese. The mark needs a ZIP to stand before,
    // so an empty ZIP stays empty.
    if (addressFormat == 1 && japanese && !a.zip.isEmpty())
        zip = localizedStringOrEmpty(QStringLiteral("addressMark")) + zip;
    QString street = a.street;
    // A street of several lines becomes one, because labelAddress puts other fields on the same
    // line.
    street.replace(u'\n', u' ');
    PersonStatus s;
    // With the full name stored as first name, labelName finds a name and does not fall back to
    // the organization.
    s.setFirstName(p.firstName.isEmpty() && p.lastName.isEmpty() ? p.fullName : p.firstName);
    s.setLastName(p.lastName);
    s.setMiddleName(p.middleName);
    s.setOrganizationName(p.organization);
    s.setCountry(withBlank(a.country));
    s.setZip(zip);
    s.setState(withBlank(a.state));
    s.setCity(withBlank(a.city));
    s.setStreet(withBlank(street));
    s.setPrefix(p.prefix);
    s.setSuffix(p.suffix);
    s.setCompositeNameFormat(AddressBook::compositeNameFormat(p));
    return s;
}

QString labelName(const PersonStatus &s, int addressFormat, int nameFormat)
{
    // Returns before the honorific is added, so an organization goes without it.
    if (s.firstName().isEmpty() && s.lastName().isEmpty())
        return s.organizationName();
    QString name = nameLine(s.prefix(), s.firstName(), s.middleName(), s.lastName(), s.suffix(), nameFormat);
    if (addressFormat == 1)
        name += u' ' + localizedStringOrEmpty(QStringLiteral("dear"));
    return name;
}

QString labelAddress(const PersonStatus &s, int addressFormat)
{
    switch (addressFormat) {
    case 0:
        return s.street() + s.city() + s.prefecture() + s.zip();
    case 1:
        return s.prefecture() + s.city() + s.street();
    case 2:
        return s.street() + s.zip() + s.city() + s.prefecture();
    default:
        return {};
    }
}

} // namespace tw
