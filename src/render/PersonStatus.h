/*
 * Holds the parts of a name and address as separate strings for whoever composes the label. The
 * setters store what they get, without trimming it or adding the closing blank, so the code that
 * fills a label must supply address fields in their final form.
 */
#pragma once
// One address label: an addressee and one postal address, its address
// fields display-ready (each non-empty one ends in a blank).
#include <QString>

namespace tw {

class PersonStatus {
public:
    // The getters return references into this object: they end with it, and a later call of the
    // matching setter changes what they show.
    const QString &firstName() const { return m_firstName; }
    void setFirstName(const QString &v) { m_firstName = v; }
    const QString &lastName() const { return m_lastName; }
    void setLastName(const QString &v) { m_lastName = v; }
    const QString &middleName() const { return m_middleName; }
    void setMiddleName(const QString &v) { m_middleName = v; }
    const QString &organizationName() const { return m_organizationName; }
    void setOrganizationName(const QString &v) { m_organizationName = v; }
    const QString &country() const { return m_country; }
    void setCountry(const QString &v) { m_country = v; }
    const QString &zip() const { return m_zip; }
    void setZip(const QString &v) { m_zip = v; }
    // Reads the field that setState fills.
    const QString &prefecture() const { return m_state; }
    void setState(const QString &v) { m_state = v; }
    const QString &city() const { return m_city; }
    void setCity(const QString &v) { m_city = v; }
    const QString &street() const { return m_street; }
    void setStreet(const QString &v) { m_street = v; }
    const QString &prefix() const { return m_prefix; }
    void setPrefix(const QString &v) { m_prefix = v; }
    const QString &suffix() const { return m_suffix; }
    void setSuffix(const QString &v) { m_suffix = v; }
    // The order the name is written in: the person's (AddressBook::compositeNameFormat).
    int compositeNameFormat() const { return m_compositeNameFormat; }
    // The value is stored unchecked, so a reader must cope with any number.
    void setCompositeNameFormat(int v) { m_compositeNameFormat = v; }

private:
    QString m_firstName, m_lastName, m_middleName, m_organizationName, m_country, m_zip, m_state, m_city, m_street, m_prefix,
        m_suffix;
    // Stays 0 until set, so a label filled without a name order reports 0.
    int m_compositeNameFormat = 0;
};

} // namespace tw
