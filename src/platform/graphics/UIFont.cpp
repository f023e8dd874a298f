#include "platform/graphics/UIFont.h"

#include "platform/graphics/CGContext.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

namespace tw {

namespace {

struct FontEntry {
    const char *name;
    const char *family;
    bool bold;
    bool italic;
};

// The system font and Helvetica are Nimbus Sans (metric-compatible with
// Helvetica); Courier is Nimbus Mono PS, Times Nimbus Roman; the script
// Zapfino becomes Z003 (a Zapf chancery), the felt-pen Marker Felt Comic Neue,
// the seven-segment DB LCD Temp DSEG7 Classic; Japanese text Noto Sans CJK JP.
// The URW families come from one foundry ("urw", the OpenType files), so
// that other copies of the same names installed beside them are not taken.
const FontEntry kFonts[] = {
    {".System", "Nimbus Sans [urw]", false, false},
    {".System-Bold", "Nimbus Sans [urw]", true, false},
    {".System-Italic", "Nimbus Sans [urw]", false, true},
    {"Helvetica", "Nimbus Sans [urw]", false, false},
    {"Helvetica-Bold", "Nimbus Sans [urw]", true, false},
    {"Helvetica-Oblique", "Nimbus Sans [urw]", false, true},
    {"Helvetica-BoldOblique", "Nimbus Sans [urw]", true, true},
    {"Helvetica Neue", "Nimbus Sans [urw]", false, false},
    {"HelveticaNeue-Bold", "Nimbus Sans [urw]", true, false},
    {"Arial", "Nimbus Sans [urw]", false, false},
    {"Arial-BoldMT", "Nimbus Sans [urw]", true, false},
    {"Courier", "Nimbus Mono PS [urw]", false, false},
    {"Courier-Bold", "Nimbus Mono PS [urw]", true, false},
    {"Courier New", "Nimbus Mono PS [urw]", false, false},
    {"Times New Roman", "Nimbus Roman [urw]", false, false},
    {"Times-Roman", "Nimbus Roman [urw]", false, false},
    {"Times-Bold", "Nimbus Roman [urw]", true, false},
    {"Marker Felt", "Comic Neue", true, false},
    {"MarkerFelt-Thin", "Comic Neue", false, false},
    {"MarkerFelt-Wide", "Comic Neue", true, false},
    {"Zapfino", "Z003 [urw]", false, false},
    {"DB LCD Temp", "DSEG7 Classic", false, false},
    {"Hiragino Kaku Gothic ProN", "Noto Sans CJK JP", false, false},
    {"HiraKakuProN-W3", "Noto Sans CJK JP", false, false},
    {"HiraKakuProN-W6", "Noto Sans CJK JP", true, false},
};

const char *const kFallback = "DejaVu Sans";
const char *const kJapanese = "Noto Sans CJK JP";

const FontEntry *entryFor(const QString &name)
{
    for (const FontEntry &e : kFonts)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace

const QPaintDevice *UIFont::metricsDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(kDotsPerMeter72);
        img.setDotsPerMeterY(kDotsPerMeter72);
        return img;
    }();
    return &device;
}

namespace {

QFontMetricsF metrics(const QFont &f) { return QFontMetricsF(f, UIFont::metricsDevice()); }

} // namespace

UIFont::UIFont(const QString &name, const QString &family, float size, bool bold, bool italic) : m_name(name), m_size(size)
{
    // Characters the family lacks (Japanese, symbols) come from fixed families.
    m_font.setFamilies({family, QString::fromLatin1(kJapanese), QString::fromLatin1(kFallback)});
    m_font.setPointSizeF(std::max(size, 0.01f));
    m_font.setBold(bold);
    m_font.setItalic(italic);
    // Outlines unhinted: the same layout at every size and resolution.
    m_font.setHintingPreference(QFont::PreferNoHinting);
    m_font.setStyleStrategy(QFont::PreferOutline);
}

UIFont UIFont::systemFontOfSize(float size) { return fontWithName(QStringLiteral(".System"), size); }

UIFont UIFont::boldSystemFontOfSize(float size) { return fontWithName(QStringLiteral(".System-Bold"), size); }

UIFont UIFont::italicSystemFontOfSize(float size) { return fontWithName(QStringLiteral(".System-Italic"), size); }

UIFont UIFont::fontWithName(const QString &name, float size)
{
    if (const FontEntry *e = entryFor(name))
        return UIFont(name, QString::fromLatin1(e->family), size, e->bold, e->italic);
    return UIFont(name, fallbackFamily(), size, false, false);
}

QStringList UIFont::knownNames()
{
    QStringList names;
    for (const FontEntry &e : kFonts)
        names << QString::fromLatin1(e.name);
    return names;
}

QString UIFont::familyForName(const QString &name)
{
    const FontEntry *e = entryFor(name);
    return e ? QString::fromLatin1(e->family) : fallbackFamily();
}

QString UIFont::fallbackFamily() { return QString::fromLatin1(kFallback); }

float UIFont::ascender() const { return float(metrics(m_font).ascent()); }

float UIFont::descender() const { return -float(metrics(m_font).descent()); }

float UIFont::lineHeight() const
{
    // Ascent plus descent; the families' line gaps are none or negative.
    const QFontMetricsF m = metrics(m_font);
    return float(std::max(m.height(), m.lineSpacing()));
}

} // namespace tw
