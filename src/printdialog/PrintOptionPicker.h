#pragma once
// The print dialog's three wheels: paper, format and orientation. The rows
// are read from the dialog's own lists each time the picker asks; a row the
// user picks goes back to the dialog, which decides what follows.
#include "platform/ui/PickerView.h"
#include "printdialog/PaperLists.h"

#include <QStringList>
#include <functional>

namespace tw {

class PrintOptionPicker : public PickerViewDataSource, public PickerViewDelegate {
public:
    enum Component { Paper = 0, Format = 1, Orientation = 2 };
    using Selected = std::function<void(PickerView *picker, int component)>;

    // The lists are the dialog's and outlive this.
    PrintOptionPicker(const QList<PaperRow> &papers, const QStringList &formats, const QStringList &orientations,
                      Selected selected);

    int numberOfComponentsInPickerView(PickerView *) override { return 3; }
    int numberOfRowsInComponent(PickerView *, int component) override;
    QString titleForRow(PickerView *, int row, int component) override;
    // The columns share the width (Japanese texts leave the format more).
    float widthForComponent(PickerView *picker, int component) override;
    void didSelectRow(PickerView *picker, int row, int component) override;

private:
    const QList<PaperRow> &m_papers;
    const QStringList &m_formats;
    const QStringList &m_orientations;
    Selected m_selected;
};

} // namespace tw
