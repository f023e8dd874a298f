#pragma once
// The media type list: one row per media number, named by the localization
// key "<mediaName>_<number>", a checkmark on the chosen row. The print
// dialog reads select() afterwards.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tw {

class SelectMediaController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    SelectMediaController();

    QVariantList mediaList() const { return m_mediaList; }
    void setMediaList(const QVariantList &list) { m_mediaList = list; }
    int select() const { return m_select; }
    void setSelect(int row) { m_select = row; }
    QString mediaName() const { return m_mediaName; }
    void setMediaName(const QString &name) { m_mediaName = name; }
    TableView *tableView();

    // Reloads the rows and clears the shown selection.
    void reload();

    int numberOfRowsInSection(TableView *, int) override { return int(m_mediaList.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

protected:
    void loadView() override;

private:
    QVariantList m_mediaList;
    int m_select = 0;
    QString m_mediaName;
    TableView *m_table = nullptr;
};

} // namespace tw
