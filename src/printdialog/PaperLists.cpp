/*
 * Joins a printer's papers with the format list of the content, giving the rows the picker shows.
 * The papers come either from the printer's own size list or from the fixed list of its family,
 * and both ways pass through the same filter in paperRows. A chosen row then leads to its formats
 * by name through paperFormats, and to the job's paper code through paperCodeParameter.
 */
#include "printdialog/PaperLists.h"

#include "engine/job/PrinterKind.h"
#include "engine/job/oKarunKey.h"
#include "platform/core/Values.h"
#include "render/FormatTable.h"

namespace tw {

namespace {

QStringList stringList(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list)
        out << stringValue(v);
    return out;
}

// The code is an index into the area list. One outside it gives an empty name, which paperRows
// drops.
QString areaName(const QVariantMap &info, int code)
{
    const QVariantList areas = listForKey(info, QStringLiteral("PaperAreaList"));
    if (code < 0 || code >= areas.size())
        return {};
    return stringForKey(areas[code].toMap(), QStringLiteral("Name"));
}

// The first entry with the code wins; -1 means the printer does not list the paper.
int sizeIndexOfCode(const QVariantList &sizeList, unsigned code)
{
    for (int i = 0; i < sizeList.size(); ++i)
        if (unsigned(intForKey(sizeList[i].toMap(), oKarunKey::PaperCodeCode)) == code)
            return i;
    return -1;
}

// The paper code of position i of a family list.
unsigned familyCode(int printerKind, int i)
{
    const PrinterKindRow *row = printerKindRow(printerKind);
    if (!row || row->papersFromPrinter)
        return unsigned(i);
    if (row->papers.size() == 1) // one paper for every row
        return unsigned(row->papers[0]);
    // A position past the end of the family's table is its own code: with 5 codes in the table,
    // position 7 gives 7.
    return i < int(row->papers.size()) ? unsigned(row->papers[size_t(i)]) : unsigned(i);
}

} // namespace

QStringList familyPaperNames(const QVariantMap &info, int printerKind)
{
    const PrinterKindRow *row = printerKindRow(printerKind);
    // An unknown kind is offered the PostScript papers.
    const char *key = row ? row->paperList : printerKindRow(KindPostScript)->paperList;
    return stringList(listForKey(info, QString::fromLatin1(key)));
}

QList<PaperRow> paperRows(const QVariantMap &info, int printerKind, const QVariantList &sizeList, const QVariantMap &formatList)
{
    QList<PaperRow> rows;
    // Leaves out papers without a name or without formats for this content. Of several papers with
    // one name the first stays, with its code and size index.
    auto add = [&](const PaperRow &row) {
        if (row.name.isEmpty() || !formatList.contains(row.name))
            return;
        for (const PaperRow &r : rows)
            if (r.name == row.name)
                return;
        rows << row;
    };
    const PrinterKindRow *kind = printerKindRow(printerKind);
    if (kind && kind->papersFromPrinter) {
        for (int i = 0; i < sizeList.size(); ++i) {
            const QVariantMap entry = sizeList[i].toMap();
            const int code = intForKey(entry, oKarunKey::PaperCodeCode);
            // The index kept is the place in sizeList, not in rows. If entry 1 is dropped, entry 2
            // becomes row 1 but still points to entry 2.
            add({areaName(info, code), unsigned(code), i});
        }
        return rows;
    }
    const QStringList names = familyPaperNames(info, printerKind);
    for (int i = 0; i < names.size(); ++i) {
        const unsigned code = familyCode(printerKind, i);
        // A family paper the printer does not list stays in the picker with size index -1, and
        // paperCodeParameter then builds its entry from the code alone.
        add({names[i], code, sizeIndexOfCode(sizeList, code)});
    }
    return rows;
}

QVariantMap paperCodeParameter(const PaperRow &paper, const QVariantList &sizeList)
{
    if (sizeList.isEmpty())
        return {{oKarunKey::PaperCodeCode, QStringLiteral("0")}};
    // The index is checked again because the list passed here need not be the one the row was made
    // from.
    if (paper.sizeIndex >= 0 && paper.sizeIndex < sizeList.size())
        return sizeList[paper.sizeIndex].toMap();
    return {{oKarunKey::PaperCodeCode, int(paper.code)}};
}

int defaultPaperRow(const QList<PaperRow> &rows, const QString &defaultName)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == defaultName)
            return i;
    // Row 0 is also the answer for an empty list, so the caller must check for one before using
    // it.
    return 0;
}

unsigned PaperFormats::formatNumber(int row) const
{
    // rowOrZero returns 0 even for a count of 0, so an empty list has to be caught first. With 3
    // numbers, row 5 gives the first one.
    if (formatNumbers.isEmpty())
        return 0;
    return formatNumbers[rowOrZero(row, formatNumbers.size())];
}

QStringList PaperFormats::orientationsFor(unsigned format) const
{
    return isPortraitOnlyFormat(format) ? QStringList{QStringLiteral("Portrait")} : orientations;
}

PaperFormats paperFormats(const QVariantMap &formatList, const QString &paperName)
{
    const QVariantMap entry = mapForKey(formatList, paperName);
    PaperFormats out;
    out.formats = stringList(listForKey(entry, QStringLiteral("Formats")));
    // Kept in the file's order, so that a row of formats finds its number at the same place.
    for (const QVariant &v : listForKey(entry, QStringLiteral("Format Number")))
        out.formatNumbers << unsigned(longLongValue(v));
    out.orientations = stringList(listForKey(entry, QStringLiteral("Orientation")));
    return out;
}

} // namespace tw
