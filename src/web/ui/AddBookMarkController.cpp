/*
 * Edits the title and the destination folder of a bookmark, folder or saved file, and writes the
 * result when the screen goes away. The folder list and the chosen row, m_listNum, are shared by
 * the table, the folder picker and the commit. Done and Cancel only close the screen;
 * viewWillDisappear() then calls terminate(), which adds, renames, moves or starts a transfer
 * according to the mode. A cancel must therefore be recorded before closing, and the picker must
 * be flagged before it covers the editor.
 */
#include "web/ui/AddBookMarkController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "stores/WebFileManager.h"
#include "web/WebLogging.h"
#include "web/ui/WebBookMarkListController.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tw {

namespace {

constexpr float kFieldHeight = 27;

// The last component of an address's path, or of a local path.
QString lastComponent(const QString &address, bool localFile)
{
    // A local path is not parsed as an address: a "#" or "?" in a file name would cut the name
    // short there.
    const QString path = localFile ? address : QUrl(address).path();
    return QFileInfo(path).fileName();
}

} // namespace

// The suffix to store a copy under: what follows the last dot, if it is one to ten ASCII letters
// or digits. "archive.tar.gz" gives "gz". A name with no suffix, or with one such as "a_b", falls
// back to "dat" for a local file and "html" for an address.
QString savedFileExtension(const QString &address, bool localFile)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const QString suffix = QFileInfo(lastComponent(address, localFile)).suffix();
    if (form.match(suffix).hasMatch())
        return suffix;
    return localFile ? QStringLiteral("dat") : QStringLiteral("html");
}

AddBookMarkController::AddBookMarkController(int mode, bool bookMarkMode)
    : m_mode(mode), m_bookmarkMode(bookMarkMode), m_root(WebBookMarkTree::forMode(bookMarkMode).root())
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

AddBookMarkController::~AddBookMarkController() = default;

// Either handler may be empty. The first receives the new folder once the title is committed, the
// second runs when the Cancel button is pressed.
void AddBookMarkController::setUnzipHandlers(std::function<void(const WebBookMarkNodePtr &)> terminate,
                                             std::function<void()> cancel)
{
    m_unzipTerminate = std::move(terminate);
    m_unzipCancel = std::move(cancel);
}

void AddBookMarkController::loadView()
{
    m_table = new TableView(CGRectMake(0, 0, 320, 560), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);

    // Leaves 40 points beside the field on a phone: a frame 320 wide gives 280, the same as the
    // fixed width on a pad.
    const float width = Device::isPad() ? 280 : Device::applicationFrame().size.width - 40;
    m_titleField = new TextField(CGRectMake(0, 0, width, kFieldHeight));
    m_titleField->setBorderStyle(UITextBorderStyle::None);
    m_titleField->setBackgroundColor(Qt::transparent);
    m_titleField->setReturnKeyType(UIReturnKeyType::Done);
    m_titleField->setEnablesReturnKeyAutomatically(true);
    m_titleField->setDelegate(this);
}

void AddBookMarkController::viewDidLoad()
{
    // The list has to exist before the search below, which turns the entry's present folder into a
    // row of it.
    makeList();
    if (m_currentBookmarkArray)
        m_listNum = WebBookMarkManager::searchObject(m_bookmarkList, m_currentBookmarkArray.get());
    setTitle(localizedString(m_bookmarkMode ? QStringLiteral("Add Bookmark") : QStringLiteral("Save File")));
    if (m_mode == NewFolderMode)
        m_titleField->setPlaceholder(localizedString(QStringLiteral("Title")));
    else
        m_titleField->setText(m_webTitle);
    // The other modes get no buttons here; leaving the screen is what commits them.
    if (m_mode == AddMode || m_mode == UnzipMode) {
        const bool unzip = m_mode == UnzipMode;
        navigationItem().setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Cancel")), UIBarButtonItemStyle::Bordered,
                                            [this, unzip] { unzip ? unZipCancel() : cancel(); }));
        m_doneItem = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Done")), UIBarButtonItemStyle::Done,
                                                     [this, unzip] { unzip ? unzipDone() : done(); });
        navigationItem().setRightBarButtonItem(m_doneItem);
    }
    if (m_mode == UnzipMode) {
        // terminate() does nothing with an empty title, so Done stays disabled until there is one;
        // otherwise the unzip handler would not be called. The first check covers the text set
        // above, the target each later edit.
        m_doneItem->setEnabled(!m_titleField->text().isEmpty());
        m_titleField->addTarget([this](Control *) { m_doneItem->setEnabled(!m_titleField->text().isEmpty()); },
                                UIControlEventEditingChanged);
    }
}

void AddBookMarkController::makeList()
{
    const WebBookMarkNode *excluded = nullptr;
    // The folder being edited is passed as the one to leave out, since a folder moved into itself
    // would be cut off from the tree. m_index must name an entry of the array here.
    if (m_mode == EditFolderMode && m_currentBookmarkArray && !m_currentBookmarkArray->empty())
        excluded = m_currentBookmarkArray->at(size_t(m_index)).get();
    m_bookmarkList = WebBookMarkManager::folderList(m_root, m_bookmarkMode, 0, excluded);
}

void AddBookMarkController::viewWillAppear(bool)
{
    if (navigationController())
        navigationController()->setToolbarHidden(true);
    m_table->reloadData();
}

void AddBookMarkController::viewDidAppear(bool)
{
    // Back from the picker, the next disappearance is a real one and may commit.
    m_pickerShown = false;
    m_titleField->becomeFirstResponder();
}

void AddBookMarkController::viewWillDisappear(bool)
{
    // Being covered by the picker is not the end of editing. m_execTerminate lets the commit run
    // once, however often the view disappears afterwards.
    if (m_pickerShown || m_execTerminate)
        return;
    m_execTerminate = true;
    terminate();
}

int AddBookMarkController::numberOfRowsInSection(TableView *, int section)
{
    if (section == 1)
        return 1;
    // The second row shows the address or file name, which only the modes that deal with a single
    // entry have.
    return m_mode == AddMode || m_mode == EditEntryMode ? 2 : 1;
}

QString AddBookMarkController::secondRowText() const
{
    if (m_mode == AddMode) {
        if (m_bookmarkMode)
            return m_urlString;
        return QUrl::fromPercentEncoding(lastComponent(m_urlString, m_tmpFileMode).toUtf8());
    }
    // A throwaway node around m_object lets the node's own accessors read the address or file
    // name.
    const WebBookMarkNode entry{kWebBookMarkBookmark, {}, m_object};
    return m_bookmarkMode ? entry.url() : entry.fileName();
}

TableViewCell *AddBookMarkController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // The title field's row is kept for reuse (it holds the field); the
    // other rows are made anew.
    if (indexPath.section == 0 && indexPath.row == 0) {
        const QString reuse = QStringLiteral("Title");
        TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
        if (!cell)
            cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setAccessoryView(m_titleField);
        return cell;
    }
    auto *cell = new TableViewCell(UITableViewCellStyle::Default);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    if (indexPath.section == 0) {
        cell->textLabel()->setFont(UIFont::systemFontOfSize(15));
        cell->textLabel()->setTextColor(Qt::gray);
        cell->textLabel()->setText(secondRowText());
    } else {
        // Keeps the row inside the list if m_listNum does not match one. The list must hold at
        // least one folder, or the upper bound would fall below the lower.
        const int row = std::clamp(m_listNum, 0, int(m_bookmarkList.size()) - 1);
        cell->textLabel()->setText(m_bookmarkList.at(size_t(row)).object->name);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
        // The arrow appears under the same condition that lets didSelectRowAtIndexPath() open the
        // picker.
        if (WebBookMarkManager::isDocumentRestrictionAllow())
            cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

std::optional<IndexPath> AddBookMarkController::willSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    if (indexPath.section == 0)
        return std::nullopt;
    return indexPath;
}

void AddBookMarkController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (!WebBookMarkManager::isDocumentRestrictionAllow() || !navigationController())
        return;
    const WebBookMarkNode *excluded = nullptr;
    // This must be the same choice as in makeList(). The picker answers with a row number that is
    // used as an index into m_bookmarkList, so a list with one folder more or less would point at
    // the wrong destination.
    if (m_mode == EditFolderMode && m_currentBookmarkArray && !m_currentBookmarkArray->empty())
        excluded = m_currentBookmarkArray->at(size_t(m_index)).get();
    // The picker's callback may run after the editor is gone; the guarded pointer then turns it
    // into a no-op.
    QPointer<AddBookMarkController> self(this);
    auto picker = std::make_shared<WebBookMarkListController>(m_root, m_bookmarkMode, m_listNum, excluded, [self](int listNum) {
        if (!self)
            return;
        self->m_listNum = listNum;
        self->m_table->reloadData();
    });
    // Set before the push, because the push makes this view disappear and viewWillDisappear()
    // would otherwise commit and end the editing.
    m_pickerShown = true;
    navigationController()->pushViewController(picker, true);
}

// Takes the editor off the screen without saving anything itself; the disappearing view does that.
void AddBookMarkController::close()
{
    NavigationController *nav = navigationController();
    // Inside a navigation controller it is that controller which was presented, so it is the one
    // to ask and to dismiss.
    ViewController *presented = nav ? static_cast<ViewController *>(nav) : this;
    if (presented->presentingViewController()) {
        presented->dismissViewControllerAnimated(true);
        return;
    }
    // In a popover: the opener closes it, which makes the editor disappear and commit.
    const QString name = m_mode == UnzipMode ? TidewrenUnZipDoneNotification : TidewrenWebAddBookMarkDoneNotification;
    NotificationCenter::defaultCenter().post(name, nullptr, false);
}

void AddBookMarkController::done() { close(); }

void AddBookMarkController::cancel()
{
    // Set before closing, since closing leads to terminate(), which reads the flag.
    m_isCancel = true;
    close();
}

void AddBookMarkController::unzipDone() { close(); }

void AddBookMarkController::unZipCancel()
{
    m_isCancel = true;
    // The handler hears of the cancel before the screen closes; terminate() will not call the
    // other one, as the flag is already set.
    if (m_mode == UnzipMode && m_unzipCancel)
        m_unzipCancel();
    close();
}

// The return key acts as Done when adding. A pushed editor is popped instead, which commits it on
// the way out; the checks keep the root screen, or another screen on top, from being popped.
bool AddBookMarkController::textFieldShouldReturn(TextField *)
{
    NavigationController *nav = navigationController();
    if (m_mode == AddMode)
        close();
    else if (nav && nav->viewControllers().size() > 1 && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
    return true;
}

bool AddBookMarkController::popoverControllerShouldDismissPopover(PopoverController *)
{
    // A tap outside the popover cancels adding; an edit is kept.
    if (m_mode == AddMode || m_mode == NewFolderMode || m_mode == UnzipMode)
        m_isCancel = true;
    return true;
}

bool AddBookMarkController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Commits the title and chosen folder by mode. Nothing is written after a cancel or with an empty
// title, so clearing the title of an existing entry leaves it as it was.
void AddBookMarkController::terminate()
{
    const QString title = m_titleField->text();
    if (title.isEmpty() || m_isCancel)
        return;
    const int row = std::clamp(m_listNum, 0, int(m_bookmarkList.size()) - 1);
    const WebBookMarkNodePtr destination = m_bookmarkList.at(size_t(row)).object;
    switch (m_mode) {
    case UnzipMode: {
        const WebBookMarkNodePtr folder =
            WebBookMarkManager::addBookMark2(title, WebBookMarkObject::emptyFolder(), *destination, kWebBookMarkFolder);
        // Called before the save below, so that whatever the handler puts into the folder by the
        // time it returns is saved with it.
        if (m_unzipTerminate)
            m_unzipTerminate(folder);
        break;
    }
    case NewFolderMode:
        WebBookMarkManager::addBookMark2(title, WebBookMarkObject::emptyFolder(), *destination, kWebBookMarkFolder);
        break;
    case EditEntryMode:
    case EditFolderMode:
        moveOrRename(*destination, title);
        break;
    default:
        if (!m_bookmarkMode) {
            // Skips the save below: the tree has not changed yet, and the transfer's callback
            // saves it once the file is stored.
            saveCopy(destination, title);
            return;
        }
        WebBookMarkManager::addBookMark2(title, WebBookMarkObject::value(m_urlString), *destination, kWebBookMarkBookmark);
        break;
    }
    save();
}

// Renames in place when the folder is unchanged, else adds the entry to the new folder and removes
// the old one. m_currentBookmarkArray must be set, which makes it a requirement of both edit
// modes.
void AddBookMarkController::moveOrRename(const WebBookMarkNode &destination, const QString &title)
{
    const long long kind = m_mode == EditFolderMode ? kWebBookMarkFolder
        : m_bookmarkMode                            ? kWebBookMarkBookmark
                                                    : kWebBookMarkSavedFile;
    // The index was fixed when the editor opened, and the folder may have shrunk since. With 3
    // entries left, an index of 3 is already past the end.
    if (m_index < 0 || size_t(m_index) >= m_currentBookmarkArray->size()) {
        qCWarning(lcWeb) << "the edited entry is no longer in its folder";
        return;
    }
    // The row of the entry's own folder is looked up again; the same row as m_listNum means no
    // move was chosen.
    const int unchanged = WebBookMarkManager::searchObject(m_bookmarkList, m_currentBookmarkArray.get());
    if (m_listNum == unchanged) {
        WebBookMarkManager::changeObject(title, m_object, destination, m_index, kind);
        return;
    }
    WebBookMarkManager::addBookMark2(title, m_object, destination, kind);
    // Entries after the removed one move up by one, so m_index no longer names the edited entry.
    m_currentBookmarkArray->erase(m_currentBookmarkArray->begin() + m_index);
}

// Fetches the bytes first and lists the file only when they are stored. The callback holds copies
// of what it needs and does not touch the editor, which has usually closed by then.
void AddBookMarkController::saveCopy(WebBookMarkNodePtr destination, const QString &title)
{
    const QString fileName = lastComponent(m_urlString, m_tmpFileMode);
    const QString extension = savedFileExtension(m_urlString, m_tmpFileMode);
    // The tree outlives every editor: the answer lands even after the editor is gone.
    auto stored = [destination, title, fileName, extension](const URLFetchResult &result) {
        // An empty name stands for each way to fail: a failed transfer, an empty body, or a file
        // that could not be stored.
        const QString savedName =
            result.ok() && !result.body.isEmpty() ? WebFileManager::saveFile(result.body, extension) : QString();
        if (savedName.isEmpty()) {
            qCWarning(lcWeb) << "no saved copy of" << fileName << result.error;
            auto *alert = new AlertView(localizedString(QStringLiteral("The file could not be saved.")), fileName, nullptr,
                                        QStringLiteral("OK"));
            alert->show();
            return;
        }
        // The entry is added after the file exists, so a failed transfer leaves no entry without a
        // file.
        WebBookMarkManager::saveFile(title, fileName, savedName, *destination);
        WebBookMarkTree::fileLists().save();
    };
    QObject *context = &WebBookMarkTree::fileLists();
    // Only the temporary-file mode reads from the disk. An address is fetched with local files
    // refused and with the page's sign-in; both share the same size and time limits.
    if (m_tmpFileMode)
        fetchURL(QUrl::fromLocalFile(m_urlString), context, stored, WebFileManager::kMaxDownloadBytes,
                 WebFileManager::kTransferTimeoutMs, LocalFiles::Read);
    else
        fetchURL(QUrl(m_urlString), context, stored, WebFileManager::kMaxDownloadBytes, WebFileManager::kTransferTimeoutMs,
                 LocalFiles::Refused, m_pageSignIn);
}

// Uses the same flag that chose m_root in the constructor, so the tree that was edited is the one
// saved.
void AddBookMarkController::save() { WebBookMarkTree::forMode(m_bookmarkMode).save(); }

} // namespace tw
