#pragma once
// The cell of the saved-printer list and the discovery list: the printer's
// name (blue for the default), its model or sharing host, and a small badge
// that tells how it is reached.
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace tw {

// The badge: a rounded dark box with the category text; nothing when empty.
// A label, so that its text shrinks to fit like every other.
class CategoryView : public Label {
    Q_OBJECT
public:
    explicit CategoryView(CGRect frame = CGRectZero);
    QString category() const { return text(); }
    void setCategory(const QString &category) { setText(category); }
    void drawRect(CGContext &ctx, CGRect rect) override;

    // The badge text of a category number (bonjourCategory, or -1 for none).
    static QString textOfCategory(int category);
};

class PrinterViewCell : public TableViewCell {
    Q_OBJECT
public:
    explicit PrinterViewCell(const QString &reuseIdentifier);

    Label *printerLabel() const { return m_printerLabel; }
    Label *modelLabel() const { return m_modelLabel; }
    CategoryView *categoryView() const { return m_categoryView; }

    void setPrinterString(const QString &printer, const QString &model, int category, bool isDefault);
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;

private:
    static Label *newLabelForMainText(bool main);

    Label *m_printerLabel;
    Label *m_modelLabel;
    CategoryView *m_categoryView;
};

} // namespace tw
