/*
 * Feeds the three wheels from lists that belong to the dialog. The lists are held by reference, so
 * changed contents show up when the picker next asks, and a selection goes back through one
 * callback that names the wheel.
 */
#include "printdialog/PrintOptionPicker.h"

#include "platform/core/LocalizedStrings.h"

#include <QLocale>

#include <algorithm>

namespace tw {

PrintOptionPicker::PrintOptionPicker(const QList<PaperRow> &papers, const QStringList &formats, const QStringList &orientations,
                                     Selected selected)
    : m_papers(papers), m_formats(formats), m_orientations(orientations), m_selected(std::move(selected))
{
}

int PrintOptionPicker::numberOfRowsInComponent(PickerView *, int component)
{
    switch (component) {
    case Paper:
        return int(m_papers.size());
    case Format:
        return int(m_formats.size());
    default:
        return int(m_orientations.size());
    }
}

QString PrintOptionPicker::titleForRow(PickerView *, int row, int component)
{
    switch (component) {
    case Paper:
        // A row outside the list yields an empty default entry, not an out-of-range access.
        return localizedString(m_papers.value(row).name);
    case Format:
        return localizedString(m_formats.value(row));
    default:
        return localizedString(m_orientations.value(row));
    }
}

float PrintOptionPicker::widthForComponent(PickerView *picker, int component)
{
    const bool japanese = QLocale().uiLanguages().value(0).startsWith(QLatin1String("ja"));
    // Both rows add up to 300. With 300 points of room the wheels get 100, 140 and 60, or 80, 170
    // and 50 in Japanese.
    static constexpr float shares[2][3] = {{100, 140, 60}, {80, 170, 50}};
    const float(&share)[3] = shares[japanese ? 1 : 0];
    const float room = picker->bounds().size.width - 2 * PickerView::kSideMargin - 2 * PickerView::kWheelGap;
    // A picker narrower than its margins and gaps gives width 0, never a negative one.
    return std::max(0.0f, room) * share[std::clamp(component, 0, 2)] / (share[0] + share[1] + share[2]);
}

// The row is not passed on; the callback gets the picker and can ask it.
void PrintOptionPicker::didSelectRow(PickerView *picker, int, int component) { m_selected(picker, component); }

} // namespace tw
