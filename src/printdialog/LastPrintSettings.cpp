/*
 * Keeps one map per printer inside a single defaults entry, and turns it into PrintOptionRows and
 * back. save writes a printer's map anew with the mode it was made in, and load hands it out only
 * when asked for that same mode. The two mail variants share one map and differ only in the suffix
 * of three of its keys.
 */
#include "printdialog/LastPrintSettings.h"

#include "platform/core/Values.h"
#include "printdialog/PrintModes.h"

namespace tw {

namespace {

// The suffix of the paper, format and orientation keys of a mail variant.
QString variantSuffix(unsigned mode, bool isHTMLText)
{
    // Other modes need no suffix: a printer's map holds one mode at a time, so their keys cannot
    // meet.
    if (mode != ModeMail)
        return {};
    return isHTMLText ? QStringLiteral(" HTMLMail") : QStringLiteral(" PlainMail");
}

QString formatKey(const QString &suffix) { return QStringLiteral("Last Print Format Picker") + suffix; }
QString orientationKey(const QString &suffix) { return QStringLiteral("Last Print Orientation") + suffix; }
QString paperKey(const QString &suffix) { return QStringLiteral("Last Print Paper") + suffix; }

const QString kMode = QStringLiteral("Last Print Mode");
const QString kMedia = QStringLiteral("Last Print Media");
const QString kQuality = QStringLiteral("Last Print Quality");
const QString kDuplex = QStringLiteral("Last Print Duplex");
const QString kColor = QStringLiteral("Last Print Color");
const QString kTray = QStringLiteral("Last Print Tray");

// A value that is not a number reads as 0 here and as false in flag, so a damaged settings file
// still gives usable rows.
int number(const QVariantMap &m, const QString &key) { return isNumber(m.value(key)) ? intValue(m.value(key)) : 0; }
bool flag(const QVariantMap &m, const QString &key) { return isNumber(m.value(key)) && boolValue(m.value(key)); }

} // namespace

std::optional<PrintOptionRows> LastPrintSettings::load(const QString &printer, unsigned mode, bool isHTMLText) const
{
    const QVariantMap stored = mapForKey(m_defaults.dictionaryForKey(Key), printer);
    // The mode is compared before a row is read, since row numbers saved for one mode may point
    // into different lists in another.
    if (stored.isEmpty() || !isNumber(stored.value(kMode)) || unsigned(intValue(stored.value(kMode))) != mode)
        return std::nullopt;
    const QString suffix = variantSuffix(mode, isHTMLText);
    // Media, quality, tray, duplex and color have no suffix, so HTML and plain mail share
    // whichever values were saved last.
    PrintOptionRows rows;
    rows.formatRow = number(stored, formatKey(suffix));
    rows.orientationRow = number(stored, orientationKey(suffix));
    rows.paperRow = number(stored, paperKey(suffix));
    rows.media = number(stored, kMedia);
    rows.quality = number(stored, kQuality);
    rows.tray = number(stored, kTray);
    rows.duplex = flag(stored, kDuplex);
    rows.color = flag(stored, kColor);
    return rows;
}

void LastPrintSettings::save(const QString &printer, unsigned mode, bool isHTMLText, const PrintOptionRows &rows)
{
    QVariantMap all = m_defaults.dictionaryForKey(Key);
    QVariantMap entry;
    // The new entry starts empty, so the other variant's three rows must be carried over or they
    // would be lost. Saving HTML mail, for example, copies the keys ending in " PlainMail". Saving
    // any other mode drops the rows of both variants.
    if (mode == ModeMail) {
        const QVariantMap old = mapForKey(all, printer);
        const QString other = variantSuffix(mode, !isHTMLText);
        for (const QString &key : {formatKey(other), orientationKey(other), paperKey(other)})
            if (old.contains(key))
                entry[key] = old.value(key);
    }
    const QString suffix = variantSuffix(mode, isHTMLText);
    entry[formatKey(suffix)] = rows.formatRow;
    entry[orientationKey(suffix)] = rows.orientationRow;
    entry[paperKey(suffix)] = rows.paperRow;
    entry[kMode] = int(mode);
    entry[kMedia] = rows.media;
    entry[kQuality] = rows.quality;
    entry[kDuplex] = rows.duplex;
    entry[kColor] = rows.color;
    entry[kTray] = rows.tray;
    // Replaces this printer's map only; the other printers' maps go back as they were read.
    all[printer] = entry;
    m_defaults.setObject(all, Key);
    m_defaults.synchronize();
}

} // namespace tw
