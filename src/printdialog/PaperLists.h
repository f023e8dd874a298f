#pragma once
// The picker's lists, read from the bundled Info.xml: the papers a printer
// offers for the content, the formats of a paper and their orientations.
//
// A paper row carries its paper name and from it its code, so that a paper
// missing from a format list only drops out and the rows after it keep
// their own papers. Every row index that comes from a setting or from
// another list is taken as 0 when it falls outside its list.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tw {

struct PaperRow {
    QString name; // the picker's text key and the format list's key
    unsigned code = 0; // the renderer's paper code ("PaperAreaList" index)
    int sizeIndex = -1; // the printer's size-list entry of this paper; -1 when it has none

    friend bool operator==(const PaperRow &, const PaperRow &) = default;
};

// The paper names of a printer family ("PaperSizeList..."), by kind.
QStringList familyPaperNames(const QVariantMap &info, int printerKind);

// The papers of the format list, in the printer's order, each once. A kind
// whose papers come from the printer (100) takes its size list, each entry
// named by the paper its "Code" gives in "PaperAreaList".
QList<PaperRow> paperRows(const QVariantMap &info, int printerKind, const QVariantList &sizeList, const QVariantMap &formatList);

// The "oKarun Paper Code" of a paper: its entry of the printer's size list;
// {"Code": "0"} when the printer has no size list; {"Code": code} when the
// list does not hold the paper.
QVariantMap paperCodeParameter(const PaperRow &paper, const QVariantList &sizeList);

// row when it lies in 0 .. count - 1, else 0.
inline int rowOrZero(int row, qsizetype count) { return row >= 0 && row < count ? row : 0; }

// The row named defaultName ("Default PaperSize"), else 0.
int defaultPaperRow(const QList<PaperRow> &rows, const QString &defaultName);

// One paper's entry of a format list: "Formats", "Format Number", "Orientation".
struct PaperFormats {
    QStringList formats;
    QList<unsigned> formatNumbers;
    QStringList orientations;

    // The format number of a row (row 0 outside the list; 0 for an empty list).
    unsigned formatNumber(int row) const;
    // The orientation rows offered with a format: "Portrait" alone for the
    // portrait-only formats.
    QStringList orientationsFor(unsigned format) const;
};
PaperFormats paperFormats(const QVariantMap &formatList, const QString &paperName);

} // namespace tw
