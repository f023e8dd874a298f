// The printer query: model, manufacturer, languages, duplex and colour read
// over SNMP, and the printer kinds chosen from the languages.
#include "engine/query/oKarunInformation.h"

#include "engine/job/PrinterKind.h"
#include "engine/query/TWStatus.h"

namespace tw {

namespace {

const SnmpOid kSysName = snmpOid("1.3.6.1.2.1.1.5.0");
const SnmpOid kDeviceDescription = snmpOid("1.3.6.1.2.1.25.3.2.1.3.1");
const SnmpOid kMediaPathType = snmpOid("1.3.6.1.2.1.43.13.4.1.9");
const SnmpOid kColorantMarkerIndex = snmpOid("1.3.6.1.2.1.43.12.1.1.2");
const SnmpOid kInterpreterDescription = snmpOid("1.3.6.1.2.1.43.15.1.1.5");
const SnmpOid kInterpreterLangFamily = snmpOid("1.3.6.1.2.1.43.15.1.1.3");
const SnmpOid kDeviceId = snmpOid("1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1");

using Info = oKarunInformation;

// What one query has learnt so far.
struct Query {
    explicit Query(SnmpAgent &a) : agent(a) {}

    SnmpAgent &agent;
    QVariantMap info;
    QString model; // null: no model name
    QString pdl;
    QStringList names;
    QVariantMap languages;
    int kind = KindUnknown;
    bool deviceIdAnswered = false;

    bool has(const char *name) const { return Info::findPDL(names, QString::fromLatin1(name)) > 0; }
    bool mentions(const char *text) const { return Info::searchPDL(names, QString::fromLatin1(text)); }
    void add(PrinterKind k) { languages.insert(QString::number(k), printerDictionaryOfKind(k)); }
    void setColor(bool color) { info.insert(oKarunKey::InformationColor, color); }
};

std::vector<SnmpVarBind> walkColumn(SnmpAgent &agent, const SnmpOid &column, bool retryBare)
{
    std::vector<SnmpVarBind> found;
    snmpWalkDeviceColumns(
        agent, {column},
        [&](const std::vector<SnmpVarBind> &row) {
            found.push_back(row.front());
            return true;
        },
        retryBare);
    return found;
}

QStringList walkTexts(SnmpAgent &agent, const SnmpOid &column)
{
    QStringList texts;
    for (const SnmpVarBind &b : walkColumn(agent, column, false))
        texts.append(snmpText(b));
    return texts;
}

// Device description, media paths, colorants and interpreters.
bool readDevice(Query &q)
{
    const auto description = snmpGet(q.agent, kDeviceDescription);
    if (!description)
        return false;
    q.model = snmpText(*description);
    const std::vector<SnmpVarBind> paths = walkColumn(q.agent, kMediaPathType, true);
    if (!paths.empty()) {
        const bool duplex =
            std::any_of(paths.begin(), paths.end(), [](const SnmpVarBind &b) { return snmpInt(b) == 3 || snmpInt(b) == 4; });
        q.info.insert(oKarunKey::InformationDuplex, duplex);
    }
    const size_t colorants = walkColumn(q.agent, kColorantMarkerIndex, true).size();
    if (colorants > 0)
        q.setColor(colorants > 1);
    for (const QString &text : walkTexts(q.agent, kInterpreterDescription)) {
        q.pdl += text + u'\n';
        q.names.append(text);
    }
    return true;
}

// Manufacturer, command set and model from the IEEE 1284 device ID.
void readDeviceId(Query &q)
{
    const auto id = snmpGet(q.agent, kDeviceId);
    if (!id)
        return;
    q.deviceIdAnswered = true;
    // Printers often write a blank after each separator: items and command
    // tokens are read without the blanks around them.
    for (const QString &untrimmed : snmpText(*id).split(u';')) {
        const QString item = untrimmed.trimmed();
        const QString value = item.mid(item.indexOf(u':') + 1).trimmed();
        if (item.contains(QLatin1StringView("MFG:")))
            q.info.insert(oKarunKey::InformationManufacture, value);
        if (item.startsWith(QLatin1StringView("CMD:"))) {
            QStringList tokens = value.split(u',');
            for (QString &token : tokens) {
                token = token.trimmed();
                q.pdl += token + u'\n';
            }
            q.names += Info::printerInformationFromDeviceServer(tokens);
        }
        if (item.startsWith(QLatin1StringView("MDL:")) && !value.isEmpty())
            q.model = value;
    }
}

bool namesKind(const Query &q, const SnmpNameRule &rule)
{
    return std::any_of(std::begin(rule.texts), std::end(rule.texts), [&](const char *text) {
        return text && (rule.match == NameMatch::Equal ? q.has(text) : q.mentions(text));
    });
}

// The kinds the language names allow, by the kind table's rules: each that
// matches adds its entries, and the last decides the kind.
void chooseByLanguages(Query &q)
{
    for (const auto &[row, rule] : rulesInStepOrder(&PrinterKindRow::snmpNames)) {
        if (!namesKind(q, *rule) || (!row->models.empty() && listedModel(*row, q.model).isNull()))
            continue;
        for (PrinterKind k : rule->adds) {
            if (k != KindUnknown)
                q.add(k);
        }
        q.kind = row->kind;
    }
}

// ESC/P-R, ESC/P2 or ESC/P among the ink-jet languages.
void chooseEscpKind(Query &q, const QStringList &names)
{
    if (Info::searchPDL(names, QStringLiteral("ESCPR"))) {
        q.add(KindEscPR);
    } else if (Info::findPDL(names, QStringLiteral("ESCPL2")) > 0) {
        q.add(KindEscP2);
        q.kind = KindEscP2;
    } else {
        q.add(KindEscP);
        q.setColor(false);
        q.kind = KindEscP;
    }
}

// What the table's rules leave to two kinds: which ink-jet language a printer
// that names ESC/P2 speaks (ESC/P-R, ESC/P2 or ESC/P), by its device ID or its
// language families, and PCL3GUI's own entry.
void refine(Query &q)
{
    if (q.kind == KindEscPR && q.deviceIdAnswered) {
        chooseEscpKind(q, q.names);
    } else if (q.kind == KindEscPR) {
        q.setColor(true);
        const QStringList families = walkTexts(q.agent, kInterpreterLangFamily);
        if (!families.isEmpty())
            q.info.insert(oKarunKey::InformationESCPLanguage, families.join(u'\n') + u'\n');
        chooseEscpKind(q, families);
    } else if (q.kind == KindPcl3Gui) {
        walkTexts(q.agent, kInterpreterLangFamily); // read, but nothing is decided by it
        q.add(KindPcl3Gui);
        q.setColor(true);
    }
}

// A printer that named no language we know: guess by model name, by the kind
// table's rules (the last that matches decides).
void chooseByModel(Query &q)
{
    for (const auto &[row, rule] : rulesInStepOrder(&PrinterKindRow::snmpModels)) {
        const bool matches = q.model.isEmpty() ? rule->orNoModel && !q.pdl.isEmpty()
                                               : rule->text && q.model.contains(QLatin1StringView(rule->text));
        if (matches)
            q.kind = row->kind;
    }
}

void finish(Query &q)
{
    if (!q.model.isEmpty())
        q.info.insert(oKarunKey::InformationModelName, q.model);
    if (q.languages.isEmpty())
        Info::makePDLDictionary(q.info, q.kind);
    else
        q.info.insert(oKarunKey::InformationPrinterLanguage, q.languages);
    Info::makeOtherDictionary(q.info, q.kind);
}

class NoAgent : public SnmpAgent {
public:
    int exchange(const std::vector<SnmpVarBind> &, SnmpPdu &, quint8) override { return kSnmpStatusTimeout; }
};

} // namespace

QVariantMap oKarunInformation::printerInformationOfAgent(SnmpAgent *agent, bool airPort, bool *deviceAnswered)
{
    NoAgent silent;
    Query q(agent ? *agent : silent);
    bool described = false;
    if (airPort) {
        if (const auto name = snmpGet(q.agent, kSysName))
            q.model = snmpText(*name);
    } else {
        described = readDevice(q);
        readDeviceId(q);
        const bool named = !q.pdl.isEmpty();
        if (named) {
            q.info.insert(oKarunKey::InformationPDL, q.pdl);
            chooseByLanguages(q);
            refine(q);
        }
        if (q.languages.isEmpty())
            chooseByModel(q);
    }
    finish(q);
    if (deviceAnswered)
        *deviceAnswered = described;
    return q.info;
}

QVariantMap oKarunInformation::printerInformationSub(const QString &address, bool airPort, const SnmpOptions &snmp,
                                                     bool *deviceAnswered)
{
    bool described = false;
    QVariantMap info;
    {
        const auto handle = SnmpHandle::open(address, snmp);
        info = printerInformationOfAgent(handle.get(), airPort, &described);
    }
    if (described)
        info.insert(oKarunKey::InformationSupplies, printerSupplies(address, {}, snmp));
    if (deviceAnswered)
        *deviceAnswered = described;
    return info;
}

QVariantMap oKarunInformation::printerInformation(const QString &address, const SnmpOptions &snmp, bool *deviceAnswered)
{
    return printerInformationSub(address, false, snmp, deviceAnswered);
}

QVariantList oKarunInformation::printerSupplies(const QString &address, const QVariantMap &bonjourInfo, const SnmpOptions &snmp)
{
    if (!bonjourInfo.isEmpty())
        return TWStatus::getSupply(resolveBonjourAddress(bonjourInfo), snmp);
    return TWStatus::getSupply(address, snmp);
}

} // namespace tw
