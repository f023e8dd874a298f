#pragma once
// A row of the folder picker: a folder icon indented by the folder's depth
// and its name in bold. Rows are 43 points high; the icon is 24 points at
// depth 0 and 22 deeper, 10 points further right for each level.
#include "platform/ui/TableView.h"

namespace tw {

class WebBookMarkCell : public TableViewCell {
    Q_OBJECT
public:
    explicit WebBookMarkCell(const QString &reuseIdentifier);

    int hierarchy() const { return m_hierarchy; }
    void setHierarchy(int hierarchy);
    QString bookmarkName() const { return m_bookmarkName; }
    void setBookmarkName(const QString &name);
    void layoutSubviews() override;

private:
    int m_hierarchy = 0;
    QString m_bookmarkName;
    Label *m_bookmarkLabel;
    ImageView *m_folder;
};

} // namespace tw
