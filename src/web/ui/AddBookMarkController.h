#pragma once
// The one editor of both trees: a title field, in some modes a grey line
// with the address or file name, and the destination folder, which opens
// the folder picker.
//
//   mode 0  add a bookmark for a page, or save a copy of a page or file
//   mode 1  new folder
//   mode 2  rename (and move) an entry
//   mode 3  rename (and move) a folder; the picker leaves out its own subtree
//   mode 4  name the folder a ZIP archive is imported into
//
// The change is committed when the editor leaves the screen (Done, Back,
// Return, a tap outside its popover), never when it is destroyed, and only
// when the title is not empty and it was not cancelled. The whole tree is
// then saved. Saving a copy (mode 0 in the saved-file tree) fetches the page
// or reads the file without blocking, the page with the browser's session
// for its host (setPageSignIn); the entry is recorded only once its bytes
// are stored, with the extension of the address's path.
#include "platform/net/URLFetch.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "web/WebBookMarkManager.h"

#include <QPointer>
#include <functional>

namespace tw {

class AddBookMarkController : public ViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public TextFieldDelegate,
                              public PopoverControllerDelegate {
    Q_OBJECT
public:
    enum Mode { AddMode = 0, NewFolderMode = 1, EditEntryMode = 2, EditFolderMode = 3, UnzipMode = 4 };

    AddBookMarkController(int mode, bool bookMarkMode);
    ~AddBookMarkController() override;

    int mode() const { return m_mode; }
    bool bookMarkMode() const { return m_bookmarkMode; }
    void setWebTitle(const QString &title) { m_webTitle = title; }
    // Mode 0: the page's address, or the local file's path with tmpFileMode; mode 4: the archive's path.
    void setUrlString(const QString &url) { m_urlString = url; }
    void setTmpFileMode(bool on) { m_tmpFileMode = on; }
    // Mode 0: the cookies and logins the page was shown with, which the
    // copy's fetch presents to the page's own host.
    void setPageSignIn(URLFetchSignIn signIn) { m_pageSignIn = std::move(signIn); }
    // The level the edited entry or the new folder belongs to; the destination starts there.
    void setCurrentBookmarkArray(WebBookMarkArrayPtr level) { m_currentBookmarkArray = std::move(level); }
    void setIndex(int index) { m_index = index; }
    void setObject(WebBookMarkObject object) { m_object = std::move(object); }
    void setListNum(int listNum) { m_listNum = listNum; }
    int listNum() const { return m_listNum; }
    // Mode 4: terminate fills the new folder (before the tree is saved);
    // cancel drops the extracted files.
    void setUnzipHandlers(std::function<void(const WebBookMarkNodePtr &folder)> terminate, std::function<void()> cancel);

    TextField *titleField() const { return m_titleField; }
    BarButtonItemPtr doneItem() const { return m_doneItem; }

    // Bar buttons.
    void done();
    void cancel();
    void unzipDone();
    void unZipCancel();

    // Table.
    int numberOfSectionsInTableView(TableView *) override { return 2; }
    int numberOfRowsInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView *, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

    bool textFieldShouldReturn(TextField *field) override;
    bool popoverControllerShouldDismissPopover(PopoverController *) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void makeList();
    QString secondRowText() const;
    void close();
    // The commit step.
    void terminate();
    void moveOrRename(const WebBookMarkNode &destination, const QString &title);
    void saveCopy(WebBookMarkNodePtr destination, const QString &title);
    void save();

    int m_mode;
    bool m_bookmarkMode;
    WebBookMarkArrayPtr m_root;
    QString m_webTitle;
    QString m_urlString;
    QPointer<TextField> m_titleField;
    TableView *m_table = nullptr;
    int m_listNum = 0;
    WebBookMarkList m_bookmarkList;
    bool m_isCancel = false;
    bool m_pickerShown = false;
    bool m_execTerminate = false;
    WebBookMarkArrayPtr m_currentBookmarkArray;
    int m_index = 0;
    WebBookMarkObject m_object;
    bool m_tmpFileMode = false;
    URLFetchSignIn m_pageSignIn;
    BarButtonItemPtr m_doneItem;
    std::function<void(const WebBookMarkNodePtr &)> m_unzipTerminate;
    std::function<void()> m_unzipCancel;
};

// The extension a saved copy of the address gets: that of the last component
// of its path when it is 1 to 10 letters and digits, else "html" for a page
// address and "dat" for a local file.
QString savedFileExtension(const QString &address, bool localFile);

} // namespace tw
