// The printer's PPD, fetched over the ipp connection, and the page sizes its
// "*PageSize" lines offer.
#include "engine/encoders/pdf/PrinterPDF.h"

#include "engine/job/oKarunKey.h"
#include "engine/transport/ipp.h"

#include <QList>

#include <array>
#include <initializer_list>

namespace tw {

namespace {

// Asks the printer for its PPD with an HTTP GET on the queue's path plus ".ppd" and turns the text
// into a list of papers. ppdOpen goes first and keeps the text in m_ppd; paperSizeList works the
// list out from it on each call, until ppdCloase drops it. On the way each page size line passes
// paperSizeListSub, which matches it with the paper rules and has paperCommand cut out the
// keyword; checkList then makes sure of A4 and Letter. sharedPrinterPaperSizes runs this whole
// sequence over a connection of its own.
const QString kPaperName = QStringLiteral("Name");
constexpr qsizetype kLineLimit = 1024;
constexpr qsizetype kKeywordLimit = 256;
// The ordering loop stops here, so a rule with a higher code would drop out of the list.
constexpr int kLastPaperCode = 14;

// A paper code and the texts of a "*PageSize" line that select it: any of
// include, none of exclude; matched case-sensitively, as substrings.
struct PaperRule {
    int code;
    const char *name;
    std::initializer_list<const char *> include;
    // Needed where one paper's text is inside another's: "A3F" and "RA3" both contain "A3".
    std::initializer_list<const char *> exclude;
};

const std::array<PaperRule, 13> &paperRules()
{
    static const std::array<PaperRule, 13> rules = {{
        {0, "A4", {"A4", "a4", "iso-a4"}, {}},
        {1, "Letter", {"Letter", "letter", "na-letter"}, {}},
        {2, "A3", {"A3", "BrA3", "a3", "iso-a3", "A3(11.7x16.5in)"}, {"A3F", "RA3"}},
        {3, "A5", {"A5", "a5", "iso-a5"}, {}},
        {4, "B4", {"B4", "b4", "jis-b4"}, {"ISO"}},
        {5, "B5", {"B5", "b5", "jis-b5"}, {"ISO"}},
        {6, "HalfLetter", {"HLT", "hlt", "HalfLetter(512x812in)", "HalfLetter"}, {}},
        {7, "Legal", {"Legal", "legal", "na-legal"}, {"FanFold"}},
        {8,
         "L",
         {"photo-l-size", "3.5x5in", "PhotoPaperLRoll", "DMSIZE_L", "3.5x5in89x127mm", "9x13cm(3.5x5in)", "CP_L_size",
          "BrPhotoL"},
         {}},
        {9, "2L", {"photo-5x7-13x18", "5x7in127x178mm", "PhotoPaper2L", "DMSIZE_2L", "5x7in", "13x18cm(5x7in)", "BrPhoto2L"}, {}},
        {10, "KG", {"photo-4x6-10x15", "BrPostC4x6", "KGsize", "KG", "DMSIZE_4X6", "4x6in", "10x15cm(4x6in)"}, {}},
        {11,
         "PostCard",
         {"hagaki", "Postcard(4x6in)", "PostCard", "Postcard", "DMSIZE_POST", "PostCard100x148mm", "100x148mm"},
         {"QPostCard", "Double", "oufuku-"}},
        {12, "8x10", {"8x10", "DMSIZE_6GIRI", "8x10in", "20x25cm(8x10in)"}, {}},
    }};
    return rules;
}

bool containsAny(const QByteArray &line, std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
        if (line.contains(text))
            return true;
    return false;
}

QVariantMap paperEntry(int code, const QString &command, const QString &name)
{
    return {{oKarunKey::PaperCodeCode, code}, {oKarunKey::PaperCodeCommand, command}, {kPaperName, name}};
}

bool hasName(const QVariantList &list, const QString &name)
{
    for (const QVariant &entry : list)
        if (entry.toMap().value(kPaperName).toString() == name)
            return true;
    return false;
}

} // namespace

bool PrinterPDF::ppdOpen()
{
    // Dropped first, so a failed fetch leaves no text of an earlier one behind. The result is true
    // on every path; whether a PPD came shows in m_ppd.
    m_ppd.reset();
    const QByteArray address = sender()->printerAddress() + ':' + QByteArray::number(ipp::DefaultPort);
    const QByteArray request =
        "GET /" + encodedPath(sender()->rp()) + ".ppd HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n";
    if (sendText(request) != 0)
        return true;
    for (int attempt = 0; attempt < m_waits.tries; ++attempt) {
        const HttpReadResult reply = read(PpdCapacity);
        // Any whole reply is the answer; only a 200 carries the PPD.
        if (reply.isReply()) {
            if (reply.status == 200)
                m_ppd = reply.body;
            break;
        }
        // The request went out once; only the reading is tried again. The pause comes last, so the
        // final attempt ends without a wait.
        if (reply.outcome == HttpReadResult::Closed || attempt + 1 == m_waits.tries || !pause())
            break;
    }
    return true;
}

// Without a PPD the text is empty and the list holds just A4 and Letter from checkList.
QVariantList PrinterPDF::paperSizeList() const { return paperSizeListOfPpd(m_ppd.value_or(QByteArray())); }

void PrinterPDF::ppdCloase() { m_ppd.reset(); }

QVariantList PrinterPDF::paperSizeListOfPpd(const QByteArray &ppdText)
{
    QVariantList found;
    qsizetype start = 0;
    while (start < ppdText.size()) {
        qsizetype end = start;
        while (end < ppdText.size() && ppdText[end] != '\n' && ppdText[end] != '\r' && ppdText[end] != '\0')
            ++end;
        // Lines longer than the line buffer are cut there.
        const QByteArray line = ppdText.mid(start, std::min(end - start, kLineLimit));
        // A "*DefaultPageSize" line does not start this way and is passed over.
        if (line.startsWith("*PageSize"))
            paperSizeListSub(line, found);
        start = end + 1;
    }
    // Comes before the ordering so that an added A4 or Letter takes its place by code.
    checkList(found);
    QVariantList list;
    // Keeps one entry per code, the first found, in rising code: with A4 before A4.Fullbleed, A4
    // stays.
    for (int code = 0; code <= kLastPaperCode; ++code) {
        for (const QVariant &entry : found) {
            if (entry.toMap().value(oKarunKey::PaperCodeCode).toInt() == code) {
                list.append(entry);
                break;
            }
        }
    }
    return list;
}

// One line can add several entries: "*PageSize Postcard(4x6in):" contains texts of codes 10 and 11
// and is listed under both.
void PrinterPDF::paperSizeListSub(const QByteArray &line, QVariantList &list)
{
    if (!line.contains("*PageSize"))
        return;
    for (const PaperRule &rule : paperRules()) {
        if (!containsAny(line, rule.include) || containsAny(line, rule.exclude))
            continue;
        const QString command = paperCommand(line);
        if (!command.isNull())
            list.append(paperEntry(rule.code, command, QString::fromLatin1(rule.name)));
    }
}

// Answers a null string for a line of no use. "*PageSize A4/A4 paper: ..." gives "A4"; the slash
// or the colon, whichever comes first, ends the keyword.
QString PrinterPDF::paperCommand(const QByteArray &line)
{
    const qsizetype option = line.indexOf("*PageSize");
    if (option < 0 || containsAny(line, {"borderless", "EPSON_3", ".NMgn", "-w-tab", "Small"}))
        return {};
    // Both places count from the start of the line; a missing character gives -1 and passes.
    const qsizetype blank = line.indexOf(' ');
    const qsizetype slash = line.indexOf('/');
    if (blank >= kKeywordLimit || slash >= kKeywordLimit)
        return {};
    qsizetype start = option + qsizetype(sizeof "*PageSize") - 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    qsizetype end = start;
    while (end < line.size() && line[end] != '/' && line[end] != ':')
        ++end;
    const QByteArray keyword = line.mid(start, end - start).trimmed();
    return keyword.isEmpty() ? QString() : QString::fromLatin1(keyword);
}

void PrinterPDF::checkList(QVariantList &list)
{
    if (!hasName(list, QStringLiteral("A4")))
        list.append(paperEntry(0, QStringLiteral("A4"), QStringLiteral("A4")));
    if (!hasName(list, QStringLiteral("Letter")))
        list.append(paperEntry(1, QStringLiteral("Letter"), QStringLiteral("Letter")));
}

QVariantList PrinterPDF::sharedPrinterPaperSizes(const QVariantMap &service, PrinterResolver &resolver,
                                                 const IppReplyWaits &waits, int portOverride)
{
    const std::optional<PrinterResolver::Service> resolved = resolver.resolve(service, 5.0);
    if (!resolved)
        return {};
    ipp transport;
    transport.setAddress(resolved->address);
    transport.setrp(resolved->rp);
    transport.setPort(resolved->port);
    transport.setPortOverride(portOverride);
    QVariantList list;
    if (transport.open()) {
        // Lives inside the block, so it is gone before the transport it points to.
        PrinterPDF printer(&transport);
        printer.setReplyWaits(waits);
        printer.ppdOpen();
        list = printer.paperSizeList();
        printer.ppdCloase();
        transport.close();
    }
    // Fills in the two papers when the connection did not open; after a fetch they are there
    // already and nothing is added. An unresolved service returned an empty list above.
    checkList(list);
    return list;
}

} // namespace tw
