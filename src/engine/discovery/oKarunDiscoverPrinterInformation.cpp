// The printer-information dictionary of a Bonjour service: from its TXT
// values, or from an SNMP query of its address.
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/job/PrinterKind.h"
#include "engine/query/oKarunInformation.h"

namespace tw {

namespace {

// Case-sensitive; a missing value counts as containing every text.
bool has(const QString &value, const char *text) { return value.isNull() || value.contains(QLatin1StringView(text)); }

// A rule holds when one of its texts is found in the field its key selects; null entries in texts
// are skipped. If alsoInPdl is set, that text must be in the pdl value too, and a null pdl passes
// through has().
bool matches(const BonjourTxt &txt, const TxtRule &rule)
{
    if (rule.alsoInPdl && !has(txt.pdl, rule.alsoInPdl))
        return false;
    // The USB manufacturer is compared whole, so a longer name that merely contains the text does
    // not match, and neither does a missing one. Product and pdl values are searched for the text.
    const bool equal = rule.key == TxtKey::UsbManufacturer;
    const QString &value = rule.key == TxtKey::Pdl ? txt.pdl : rule.key == TxtKey::Product ? txt.product : txt.usbMFG;
    return std::any_of(std::begin(rule.texts), std::end(rule.texts),
                       [&](const char *text) { return text && (equal ? value == QLatin1StringView(text) : has(value, text)); });
}

} // namespace

// Runs through the rules in step order without stopping at a match, so the last matching rule
// decides the kind. modelName and duplex are in-out: the caller fills them first, and what one
// rule writes stays for the rules after it.
int bonjourKindFromTxt(const BonjourTxt &txt, QString &modelName, bool &duplex)
{
    int kind = KindPostScript; // a service that matches no rule
    for (const auto &[row, rule] : rulesInStepOrder(&PrinterKindRow::txtNames)) {
        if (!matches(txt, *rule))
            continue;
        if (row->models.empty()) {
            kind = row->kind;
            continue;
        }
        // Looks up modelName as it stands now, which may be the name an earlier rule put there. A
        // null result means the row does not list the model, and the rule's otherModels kind is
        // used.
        const QString model = listedModel(*row, modelName);
        if (model.isNull()) {
            kind = rule->otherModels;
            continue;
        }
        modelName = model;
        // duplex is cleared here and set nowhere in this function, so the caller has to start it
        // at true.
        duplex = false;
        kind = row->kind;
    }
    return kind;
}

QString oKarunDiscoverPrinter::modelNameFromTxt() const
{
    // "host product"; a part the service lacks is left out rather than
    // written as "(null)".
    QStringList parts;
    if (!m_hostName.isEmpty())
        parts << m_hostName;
    if (!m_txt.product.isEmpty())
        parts << m_txt.product;
    return parts.join(u' ');
}

QVariantMap oKarunDiscoverPrinter::printerInformationSharedPrinter() const
{
    // The result is dereferenced directly, so the kind table must keep a row for KindPdf.
    const PrinterKindRow &row = *printerKindRow(KindPdf);
    QVariantMap info;
    info[oKarunKey::InformationModelName] = modelNameFromTxt();
    info[oKarunKey::InformationDuplex] = true;
    info[oKarunKey::InformationColor] = true;
    // With no pdl in the TXT record the key is left out; a pdl that is present but empty is still
    // stored.
    if (!m_txt.pdl.isNull())
        info[oKarunKey::InformationPDL] = m_txt.pdl;
    info[oKarunKey::InformationPrinterKind] = int(row.kind);
    // The resolution the kind's pages are placed at (points), so that pages
    // drawn at the printer's resolution print at their size; in its language
    // entry too.
    info[oKarunKey::InformationResolution] = row.pageResolution;
    info[oKarunKey::InformationPrinterLanguage] = QVariantMap{
        {QString::number(row.kind),
         oKarunInformation::makePrinterDictionary(QString::fromLatin1(row.languageName), row.kind, row.pageResolution)}};
    return info;
}

// Builds the dictionary from the TXT record alone. bonjourKindFromTxt has to run before the map is
// filled, because it may replace the model name and clear duplex.
QVariantMap oKarunDiscoverPrinter::printerInformationFromAirPort() const
{
    QString model = modelNameFromTxt();
    bool duplex = true;
    const int kind = bonjourKindFromTxt(m_txt, model, duplex);
    QVariantMap info;
    info[oKarunKey::InformationModelName] = model;
    info[oKarunKey::InformationDuplex] = duplex;
    info[oKarunKey::InformationColor] = true;
    if (!m_txt.pdl.isNull())
        info[oKarunKey::InformationPDL] = m_txt.pdl;
    oKarunInformation::makePDLDictionary(info, kind);
    oKarunInformation::makeOtherDictionary(info, kind);
    return info;
}

QVariantMap oKarunDiscoverPrinter::printerInformation(const QVariantMap &bonjourInformation, const SnmpOptions &snmp,
                                                      bool *answered)
{
    // informationOfService writes its verdict here, so callers may pass a null answered.
    bool described = false;
    const QVariantMap info = informationOfService(bonjourInformation, snmp, described);
    if (answered)
        *answered = described;
    return info;
}

// Chooses the source by service type: the TXT record for RioUsbPrint, TXT or SNMP for IPP, and
// SNMP first for the rest. described starts false in the caller, so an early return reports no
// answer.
QVariantMap oKarunDiscoverPrinter::informationOfService(const QVariantMap &bonjourInformation, const SnmpOptions &snmp,
                                                        bool &described)
{
    int port = 0;
    const QString address = printerAddress(bonjourInformation, &port);
    if (address.isNull())
        return {};
    const QString type = dnsSdWithDot(bonjourInformation.value(BonjourKey::Type).toString());
    described = true; // the TXT record describes the printer unless SNMP is asked below
    if (type == BonjourType::RioUsbPrint)
        return printerInformationFromAirPort();
    if (type == BonjourType::Ipp) {
        const QVariantMap shared = printerInformationSharedPrinter();
        // A missing pdl is taken as accepting PDF. A list such as
        // "image/urf,application/postscript" lacks it, so the shared dictionary is dropped and the
        // printer is asked by SNMP.
        if (!m_txt.pdl.isNull() && !m_txt.pdl.contains(QLatin1StringView("application/pdf")))
            return oKarunInformation::printerInformationSub(address, false, snmp, &described);
        return shared;
    }
    const QVariantMap queried = oKarunInformation::printerInformationSub(address, false, snmp, &described);
    // A query that yields no model name is replaced by the TXT description for this type, and
    // described is set again because the query was given a pointer to it.
    if (type == BonjourType::PdlDatastream && queried.value(oKarunKey::InformationModelName).toString().isEmpty()) {
        described = true;
        return printerInformationFromAirPort();
    }
    return queried;
}

} // namespace tw
