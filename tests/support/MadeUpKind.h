#pragma once
// A printer kind that no printer speaks, added to the kind table for a test's
// lifetime as one row of its own and nothing else: what the table's readers
// make of it shows that they read the table. And a kind the table does not hold.
#include "engine/job/PrinterKind.h"

#include <vector>

namespace tw::test {

inline constexpr PrinterKind kMadeUpKind = PrinterKind(42);

// A kind number the table in use holds no row for: the lowest free one above
// KindUnknown, the number the next kind added would take, so that adding it
// moves this one on.
inline int kindOutsideTheTable()
{
    int kind = KindUnknown + 1;
    while (printerKindRow(kind))
        ++kind;
    return kind;
}

inline PrinterKindRow madeUpKindRow()
{
    static constexpr int media[] = {0, 7};
    static constexpr int papers[] = {0, 1};
    return {
        .kind = kMadeUpKind,
        .languageName = "QX-Page",
        .jobResolution = 600,
        .informationResolution = 600,
        .greyEncoder = "PrinterPostscript",
        .colourEncoder = "PrinterPostscript",
        .media = media,
        .mediaNames = "qxMediaName",
        .papers = papers,
        .paperList = "PaperSizeListQX",
        .printed = true,
        .offeredToAll = true,
        .dialog = {.duplexSwitch = false, .traySwitch = true},
        .snmpNames = {{.step = 200, .match = NameMatch::Equal, .texts = {"QX-Page", "QXPAGE"}, .adds = {kMadeUpKind}}},
        .txtNames = {{.step = 200, .texts = {"application/vnd.qx-page"}}},
        .listNames = {{.step = 5, .texts = {"QX-Page"}}},
    };
}

// The built-in table and the made-up kind's row, while it lives.
class MadeUpKindTable {
public:
    MadeUpKindTable() : m_rows(makeRows()), m_scope(m_rows) {}

private:
    static std::vector<PrinterKindRow> makeRows()
    {
        std::vector<PrinterKindRow> rows(printerKinds().begin(), printerKinds().end());
        rows.push_back(madeUpKindRow());
        return rows;
    }

    std::vector<PrinterKindRow> m_rows;
    ScopedPrinterKindTable m_scope;
};

} // namespace tw::test
