#pragma once
// The printer kinds and the one table that says, per kind, everything that
// depends on it: the language the printer speaks and at which resolution,
// which encoder prints it and how its job travels, its media and papers, what
// the print dialog shows for it, and how printers name its language (in their
// SNMP answers, in a DNS-SD TXT record, in a saved printer's language list).
// The factory, the engine, the printer information, the discovery and the
// dialog read it; nothing else lists kinds, and code that means one kind
// names its enumerator, never its number.
#include <QString>

#include <algorithm>
#include <span>
#include <vector>

namespace tw {

// A printer's kind as stored with the printer and given in a job.
enum PrinterKind : int {
    KindUnknown = 0, // no kind given: printed as PostScript
    KindEscPageColor = 1,
    KindEscPage = 2,
    KindEscPR = 3,
    KindPostScript = 4,
    KindEscP2 = 5,
    KindEscP = 6,
    KindLips = 7,
    KindPcl = 8,
    KindPcl3Gui = 9,
    KindMPrint = 10,
    KindEscPageS = 11,
    KindCpdlPage = 12,
    KindPdf = 100,
};

// How a kind's job reaches the printer.
enum class TransportRule {
    ByPort, // raw for ports 9000-9999, USB sharing for 10000, else LPR
    EncoderOwnsConnection, // the encoder's library opens its own connection
    Ipp, // HTTP with IPP bodies to port 631
};

// How a rule's text is found in a printer's language names.
enum class NameMatch {
    Equal, // a name equal to the text
    Contains, // a name or list containing the text
    Token, // the text as a whole item of a list ("PS" in "PCL,PS", not in "LIPS")
};

// Rules that name a kind. The rules of one column are tried over every row in
// step order (step 0: no rule); a later step that matches overrides an
// earlier one, unless the column says that the first match decides.

// A language name the printer reports over SNMP (its interpreters, and its
// device ID's command set as oKarunInformation::printerInformationFromDeviceServer
// names it). A match adds the entries of `adds` to the printer's language
// table and makes the row's kind the printer's. A kind with a model list is
// named only by a printer of a listed model.
struct SnmpNameRule {
    int step = 0;
    NameMatch match = NameMatch::Equal;
    const char *texts[7] = {};
    PrinterKind adds[2] = {KindUnknown, KindUnknown}; // KindUnknown: no entry
};

// A model name that names the kind when the printer named no language this
// table knows: one containing the text, or, with orNoModel, no model name at
// all (from a printer that named some language).
struct ModelRule {
    int step = 0;
    const char *text = nullptr;
    bool orNoModel = false;
};

// Which value of a DNS-SD service's TXT record a rule reads.
enum class TxtKey { Pdl, Product, UsbManufacturer };

// A DNS-SD service's TXT value. "pdl" and "product" match when they contain a
// text (a value the service lacks contains every text), "usb_MFG" when it
// equals one. A kind with a model list takes a service of a listed model,
// which then goes by the list's name and prints on one side; a service of
// another model is taken for otherModels.
struct TxtRule {
    int step = 0;
    TxtKey key = TxtKey::Pdl;
    const char *texts[5] = {};
    const char *alsoInPdl = nullptr; // the rule counts only when "pdl" contains this too
    PrinterKind otherModels = KindUnknown;
};

// The language list a printer reported ("oKarun Information PDL", kept as the
// form's "Printer Kind" string) when it reported no kind of its own. The first
// rule that matches gives the kind (makeKind); every matching rule with an
// entry puts its kind in the language table (setLanguage), unless the entry of
// unlessEntry is there already.
struct ListRule {
    int step = 0;
    NameMatch match = NameMatch::Contains;
    const char *texts[3] = {};
    bool entry = true; // false: it names the kind but adds no table entry
    PrinterKind unlessEntry = KindUnknown; // KindUnknown: always
};

// The option controls the print dialog shows for a kind (the printer form
// shows the colour and duplex switches by the same columns).
struct DialogControls {
    bool colorSwitch = true; // colour and sepia; false where the printer decides
    bool duplexSwitch = true; // the kind may print on both sides
    // An ink-jet kind: its media choice takes the duplex switch's place in
    // the dialog, and its pictures take the " ESCPR" twins of their lists.
    bool inkjet = false;
    bool traySwitch = false; // a choice of paper source
};

struct PrinterKindRow {
    PrinterKind kind;
    const char *languageName; // "Pdl" in the information's printer-language table
    // The job's resolution when the job gives none; also the language
    // table's "Resolution".
    int jobResolution;
    // "oKarun Information Resolution", which the information stores with the kind.
    int informationResolution;
    const char *greyEncoder; // encoder class names
    const char *colourEncoder;
    TransportRule transport = TransportRule::ByPort;
    bool lprZeroLength = false; // the LPR data file is announced with length 0
    bool connectionCheck = false; // the encoder checks the printer's state before sending
    // The encoder draws a page in raster bands, from the top down unless the
    // page is turned; else it draws the page whole in one call (PDF).
    bool drawsInBands = true;
    // The encoder turns a page that the page source turns (oKarunDraw::isRotate),
    // as the borderless layouts ask for a wide picture.
    bool turnsPages = false;
    std::span<const int> media = {}; // media codes; empty: the kind has no media choice
    const char *mediaNames = nullptr; // the string-table prefix of its media codes' names
    std::span<const int> papers = {}; // paper codes
    bool papersFromPrinter = false; // the paper list is read from the printer instead
    const char *paperList = nullptr; // the bundle's list of the papers' names ("PaperSizeList...")
    std::span<const char *const> models = {}; // the only models the kind prints for; empty: any
    bool printed = false; // the dialog prints to it; a printer of another kind is refused
    bool offeredToAll = false; // in the language table of a printer that names no language we know
    DialogControls dialog = {};
    SnmpNameRule snmpNames[2] = {};
    ModelRule snmpModels[1] = {};
    TxtRule txtNames[2] = {};
    ListRule listNames[3] = {};
    // The resolution the encoder places its pages at, whatever the job's: a
    // page drawn at another prints larger or smaller by their ratio. 0: the
    // job resolution above; TakesAnyResolution: the encoder names the job's
    // resolution to the printer, so its pages print at their size at any.
    int pageResolution = 0;
};

inline constexpr int TakesAnyResolution = -1;

// Every kind, in kind order.
std::span<const PrinterKindRow> printerKinds();
// The row of a kind; null for a kind outside the table.
const PrinterKindRow *printerKindRow(int kind);

// For tests: while it lives, the table is rows (which a test makes of the
// built-in rows and rows of its own). One at a time.
class ScopedPrinterKindTable {
public:
    explicit ScopedPrinterKindTable(std::span<const PrinterKindRow> rows);
    ~ScopedPrinterKindTable();
    ScopedPrinterKindTable(const ScopedPrinterKindTable &) = delete;
    ScopedPrinterKindTable &operator=(const ScopedPrinterKindTable &) = delete;

private:
    std::span<const PrinterKindRow> m_rows;
};

// One rule of a column and the row it names.
template <class Rule> struct KindRule {
    const PrinterKindRow *row;
    const Rule *rule;
};

// The rules of a column over every row, in step order.
template <class Rule, size_t N> std::vector<KindRule<Rule>> rulesInStepOrder(Rule (PrinterKindRow::*column)[N])
{
    std::vector<KindRule<Rule>> rules;
    for (const PrinterKindRow &row : printerKinds())
        for (const Rule &rule : row.*column)
            if (rule.step > 0)
                rules.push_back({&row, &rule});
    std::stable_sort(rules.begin(), rules.end(), [](const auto &a, const auto &b) { return a.rule->step < b.rule->step; });
    return rules;
}

} // namespace tw
