// The tables per printer kind: languages, resolutions, ESC/Page-S models,
// media and paper codes.
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/query/oKarunInformation.h"
#include "engine/job/PrinterKind.h"

#include "platform/core/Values.h"

#include <mutex>

namespace tw {

namespace {

// Guards the two hooks below. Users copy a hook while they hold the lock and call the copy after
// releasing it, so a slow hook blocks nobody and a hook may itself set a hook without a deadlock.
std::mutex hookMutex;
oKarunInformation::BonjourAddressResolver bonjourResolver;
oKarunInformation::SharedPrinterPaperSizeReader sharedPaperReader;

// A kind without an entry gives an empty map, so callers can look up a key in the result without
// checking first.
QVariantMap languageEntry(const QVariantMap &languages, int kind) { return languages.value(QString::number(kind)).toMap(); }

QVariantList paperCodes(std::span<const int> codes)
{
    QVariantList list;
    for (int code : codes)
        list.append(QVariantMap{{oKarunKey::PaperCodeCode, code}});
    return list;
}

// A printer dictionary with the models of the kind, when it lists them.
QVariantMap withModels(QVariantMap printer, const PrinterKindRow &row)
{
    if (!row.models.empty()) {
        const QStringList models = modelNames(row);
        printer.insert(oKarunKey::LanguageModels, QVariantList(models.cbegin(), models.cend()));
    }
    return printer;
}

} // namespace

// The kind must have a row in the kind table, because the row is dereferenced without a check. The
// resolution stored here is the row's jobResolution, not the informationResolution that
// makeOtherDictionary stores.
QVariantMap printerDictionaryOfKind(int kind)
{
    const PrinterKindRow &row = *printerKindRow(kind);
    return withModels(oKarunInformation::makePrinterDictionary(QString::fromLatin1(row.languageName), kind, row.jobResolution),
                      row);
}

QStringList modelNames(const PrinterKindRow &row)
{
    QStringList names;
    for (const char *model : row.models)
        names.append(QString::fromLatin1(model));
    return names;
}

// Table order decides between names that contain one another: if the list had "X1" before "X10", a
// model "X10" would be reported as "X1". The comparison is case-sensitive. Callers test the result
// with isNull, so a miss must stay a null string.
QString listedModel(const PrinterKindRow &row, const QString &model)
{
    if (model.isEmpty())
        return QString();
    for (const char *name : row.models) {
        if (model.contains(QLatin1StringView(name)))
            return QString::fromLatin1(name);
    }
    return QString();
}

// The 300 stands in only for a kind that has no entry. When the entry exists, its own resolution
// value is read, whatever that holds.
int oKarunInformation::resolutionFromKind(const QVariantMap &languages, int kind)
{
    const QString key = QString::number(kind);
    return languages.contains(key) ? intForKey(languages.value(key).toMap(), oKarunKey::LanguageResolution) : 300;
}

// A kind without an entry gives an empty string that is not null.
QString oKarunInformation::pdlNameFromKind(const QVariantMap &languages, int kind)
{
    const QString key = QString::number(kind);
    return languages.contains(key) ? stringForKey(languages.value(key).toMap(), oKarunKey::LanguagePdl)
                                   : QString(QLatin1StringView(""));
}

std::optional<QVariantList> oKarunInformation::modelsFromKind(const QVariantMap &languages, int kind)
{
    const QVariant models = languageEntry(languages, kind).value(oKarunKey::LanguageModels);
    if (!isArray(models))
        return std::nullopt;
    return models.toList();
}

std::optional<QVariantList> oKarunInformation::mediaFromKind(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    if (!row || row->media.empty())
        return std::nullopt;
    QVariantList media;
    for (int code : row->media)
        media.append(code);
    return media;
}

// There are three sources of papers: a kind outside the table gets the PostScript row's papers, an
// ordinary kind gets its own row's, and a papersFromPrinter kind asks the printer. Only the last
// uses service.
QVariantList oKarunInformation::paperSizeFromKind(int kind, const QVariantMap &service)
{
    const PrinterKindRow *row = printerKindRow(kind);
    if (!row)
        return paperCodes(printerKindRow(KindPostScript)->papers);
    if (!row->papersFromPrinter)
        return paperCodes(row->papers);
    SharedPrinterPaperSizeReader reader;
    {
        std::lock_guard lock(hookMutex);
        reader = sharedPaperReader;
    }
    if (reader)
        return reader(service);
    // By default the printer's PPD is read over IPP.
    const auto resolver = PrintFactory().makeResolver();
    return PrinterPDF::sharedPrinterPaperSizes(service, *resolver);
}

// Matches whole elements, case-sensitively. indexOf answers -1 for a miss, which becomes 0, so
// callers test for > 0; a match in the second element gives 2.
int oKarunInformation::findPDL(const QStringList &names, const QString &name) { return int(names.indexOf(name)) + 1; }

// Unlike findPDL, this accepts a match inside an element: "ESC/P" is found in "ESC/P2". It is
// case-sensitive too.
bool oKarunInformation::searchPDL(const QStringList &names, const QString &text)
{
    for (const QString &name : names) {
        if (name.contains(text))
            return true;
    }
    return false;
}

QVariantMap oKarunInformation::makePrinterDictionary(const QString &name, int kind, int resolution)
{
    return {{oKarunKey::LanguagePdl, name}, {oKarunKey::LanguageKind, kind}, {oKarunKey::LanguageResolution, resolution}};
}

// The name, kind and resolution are the caller's, but the models come from the KindEscPageS row
// whatever kind is passed.
QVariantMap oKarunInformation::makeESCPAGESPrinterDictionary(const QString &name, int kind, int resolution)
{
    return withModels(makePrinterDictionary(name, kind, resolution), *printerKindRow(KindEscPageS));
}

// The table is the same for each kind, as kind is not read. The printer query calls this when it
// has gathered no language entries, so that a choice of languages is still there; an earlier value
// under the same key is replaced.
void oKarunInformation::makePDLDictionary(QVariantMap &information, [[maybe_unused]] int kind)
{
    QVariantMap languages;
    for (const PrinterKindRow &row : printerKinds())
        if (row.offeredToAll)
            languages.insert(QString::number(row.kind), printerDictionaryOfKind(row.kind));
    information.insert(oKarunKey::InformationPrinterLanguage, languages);
}

// Any kind is stored as given, even one without a row; only the resolution falls back.
void oKarunInformation::makeOtherDictionary(QVariantMap &information, int kind)
{
    information.insert(oKarunKey::InformationPrinterKind, kind);
    const PrinterKindRow *row = printerKindRow(kind);
    information.insert(oKarunKey::InformationResolution, row ? row->informationResolution : 300);
}

QStringList oKarunInformation::ESCPAGESModels() { return modelNames(*printerKindRow(KindEscPageS)); }

QString oKarunInformation::supportESCPAGESModel(const QString &model)
{
    return listedModel(*printerKindRow(KindEscPageS), model);
}

// The result has one name per token, in the same order. Tokens must match a key exactly, including
// case, so the caller trims blanks first.
QStringList oKarunInformation::printerInformationFromDeviceServer(const QStringList &tokens)
{
    // The case of the names matters: "PCL" and "pcl" are different names to findPDL and searchPDL.
    // Several tokens may share one name, so the translation cannot be turned back.
    static const QMap<QString, QString> names = {
        {QStringLiteral("ESCPL2"), QStringLiteral("ESC/P2")},
        {QStringLiteral("Script"), QStringLiteral("Script 3")},
        {QStringLiteral("ESCP"), QStringLiteral("ESC/P")},
        {QStringLiteral("ESCPR"), QStringLiteral("ESC/P2")},
        {QStringLiteral("PCL3GUI"), QStringLiteral("PCL")},
        {QStringLiteral("DESKJET"), QStringLiteral("pcl")},
        {QStringLiteral("OFFICEJET"), QStringLiteral("pcl")},
        {QStringLiteral("PHOTOSMART"), QStringLiteral("pcl")},
        {QStringLiteral("Deskjet"), QStringLiteral("pcl")},
        {QStringLiteral("Officejet"), QStringLiteral("pcl")},
        {QStringLiteral("Photosmart"), QStringLiteral("pcl")},
        {QStringLiteral("Business Inkjet"), QStringLiteral("pcl")},
        {QStringLiteral("Color Inkjet"), QStringLiteral("pcl")},
        {QStringLiteral("ESCPAGES-03"), QStringLiteral("ESC/PageS")},
        {QStringLiteral("ESCPAGE-04"), QStringLiteral("ESC/Page")},
        {QStringLiteral("ESCPAGEJ-04"), QStringLiteral("ESC/Page")},
        {QStringLiteral("ESCPAGECOLOR-01"), QStringLiteral("ESC/Page-Color")},
        {QStringLiteral("ESCPAGECOLORJ-01"), QStringLiteral("ESC/Page-Color")},
        {QStringLiteral("ESCPSUPER-00"), QStringLiteral("ESCPAGE")},
        {QStringLiteral("ESCP24J-84"), QStringLiteral("ESC/P")},
    };
    QStringList translated;
    // The token is also the default value, so one that the map does not list passes through
    // unchanged: "ESCPL2" becomes "ESC/P2", while "ABC" stays "ABC".
    for (const QString &token : tokens)
        translated.append(names.value(token, token));
    return translated;
}

// Setting an empty function removes the hook, and resolveBonjourAddress goes back to its own
// discovery object.
void oKarunInformation::setBonjourAddressResolver(BonjourAddressResolver resolver)
{
    std::lock_guard lock(hookMutex);
    bonjourResolver = std::move(resolver);
}

// An empty function likewise restores the default reading of the PPD in paperSizeFromKind.
void oKarunInformation::setSharedPrinterPaperSizeReader(SharedPrinterPaperSizeReader reader)
{
    std::lock_guard lock(hookMutex);
    sharedPaperReader = std::move(reader);
}

QString oKarunInformation::resolveBonjourAddress(const QVariantMap &bonjourInfo)
{
    BonjourAddressResolver resolver;
    {
        std::lock_guard lock(hookMutex);
        resolver = bonjourResolver;
    }
    if (resolver)
        return resolver(bonjourInfo);
    // By default a temporary discovery object resolves the service.
    oKarunDiscoverPrinter discovery;
    // printerAddress also reports a port, which is dropped here because only the address is
    // wanted.
    int port = 0;
    return discovery.printerAddress(bonjourInfo, &port);
}

} // namespace tw
