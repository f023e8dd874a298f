#pragma once
// The folder picker: every folder of a tree as one indented list, the top
// level first ("Bookmarks" or "Documents"), with a check mark on the chosen
// row. A tap chooses the row and goes back; the choice is handed to the
// done callback once, when the picker leaves the screen.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "web/WebBookMarkManager.h"

#include <functional>

namespace tw {

class WebBookMarkListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // object: the folder left out with everything below it, or null.
    WebBookMarkListController(WebBookMarkArrayPtr root, bool bookMarkMode, int listNum, const WebBookMarkNode *object,
                              std::function<void(int listNum)> done);

    int listNum() const { return m_listNum; }
    const WebBookMarkList &bookmarkList() const { return m_bookmarkList; }

    int numberOfRowsInSection(TableView *, int) override { return int(m_bookmarkList.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    float heightForRowAtIndexPath(TableView *, IndexPath) override { return 43; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    WebBookMarkList m_bookmarkList;
    int m_listNum;
    std::function<void(int)> m_done;
    bool m_execDoneNotification = false;
    TableView *m_table = nullptr;
};

} // namespace tw
