#include "printdialog/PrintOptionPicker.h"

#include "platform/core/LocalizedStrings.h"

#include <QFontMetricsF>
#include <QListWidget>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Picker rows shrink to this size on one line before they take two; a word
// never breaks, so each column is at least as wide as its longest word at it.
constexpr int kLeastRowPixels = 14;

// The width a column of titles needs for its longest word at the least row size.
float leastColumnWidth(const QListWidget *wheel, float wheelHeight)
{
    QFont font = wheel->font();
    font.setPixelSize(kLeastRowPixels);
    const QFontMetricsF metrics(font);
    qreal word = 0;
    for (int r = 0; r < wheel->count(); ++r) {
        for (const QString &w : wheel->item(r)->text().split(u' ', Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
    }
    return float(std::ceil(word) + PickerView::rowTextChrome(wheel, int(wheelHeight)));
}

// The columns share the picker's width in the proportions given, none
// narrower than its longest word needs.
QList<float> columnWidths(PickerView *picker, const float (&shares)[3])
{
    const float room = picker->bounds().size.width - 2 * PickerView::kSideMargin - 2 * PickerView::kWheelGap;
    const float wheelHeight = picker->bounds().size.height - 2 * PickerView::kSideMargin;
    QList<float> least;
    for (int c = 0; c < 3; ++c)
        least << (picker->wheel(c) ? leastColumnWidth(picker->wheel(c), wheelHeight) : 0.0f);
    // Columns whose share is below their need take their need; the others share what is left.
    QList<bool> atLeast(3, false);
    float left = room, shared = 0;
    for (bool changed = true; changed;) {
        changed = false;
        left = room;
        shared = 0;
        for (int c = 0; c < 3; ++c)
            atLeast[c] ? left -= least[c] : shared += shares[c];
        for (int c = 0; c < 3; ++c) {
            if (!atLeast[c] && shares[c] * left / shared < least[c])
                changed = atLeast[c] = true;
        }
    }
    QList<float> widths;
    for (int c = 0; c < 3; ++c)
        widths << (atLeast[c] ? least[c] : shares[c] * left / shared);
    return widths;
}

} // namespace

PrintOptionPicker::PrintOptionPicker(const QList<PaperRow> &papers, const QStringList &formats,
                                     const QStringList &orientations, Selected selected)
    : m_papers(papers), m_formats(formats), m_orientations(orientations), m_selected(std::move(selected))
{
}

int PrintOptionPicker::numberOfRowsInComponent(PickerView *, int component)
{
    switch (component) {
    case Paper: return int(m_papers.size());
    case Format: return int(m_formats.size());
    default: return int(m_orientations.size());
    }
}

QString PrintOptionPicker::titleForRow(PickerView *, int row, int component)
{
    switch (component) {
    case Paper: return localizedString(m_papers.value(row).name);
    case Format: return localizedString(m_formats.value(row));
    default: return localizedString(m_orientations.value(row));
    }
}

float PrintOptionPicker::widthForComponent(PickerView *picker, int component)
{
    const bool japanese = QLocale().uiLanguages().value(0).startsWith(QLatin1String("ja"));
    static constexpr float shares[2][3] = {{100, 140, 60}, {80, 170, 50}};
    const QList<float> widths = columnWidths(picker, shares[japanese ? 1 : 0]);
    return widths.value(std::clamp(component, 0, 2));
}

void PrintOptionPicker::didSelectRow(PickerView *picker, int, int component)
{
    m_selected(picker, component);
}

} // namespace tw
