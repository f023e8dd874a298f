#pragma once
// The bookmark store: two trees of one node format, kept in the settings
// store under "Bookmarks" (bookmarks and folders, with the visited-page
// history as a fixed first folder) and "File Lists" (saved copies of pages
// and documents, in folders).
//
// Each tree is one live model (WebBookMarkTree) shared by every screen: the
// nodes are held by shared pointer, a screen that shows one folder edits the
// very array inside the root, and save() writes the whole root back. Folder
// lists for the pickers point at the same nodes, so searchObject() finds a
// level by identity. Element 0 of a root is always the history folder (kind
// 0); in the saved-file tree it is an empty placeholder that no screen shows.
//
// Main thread only.
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace tw {

struct WebBookMarkNode;
using WebBookMarkNodePtr = std::shared_ptr<WebBookMarkNode>;
using WebBookMarkArray = std::vector<WebBookMarkNodePtr>;
using WebBookMarkArrayPtr = std::shared_ptr<WebBookMarkArray>;

// The node kinds, as stored under "Kind".
enum WebBookMarkKind : long long {
    kWebBookMarkHistory = 0,
    kWebBookMarkFolder = 1,
    kWebBookMarkBookmark = 2,
    kWebBookMarkListRoot = 3, // folder lists only; never stored
    kWebBookMarkSavedFile = 4,
};

// What a node's "Object" holds: a folder's children, or a leaf's value (the
// URL string of a bookmark, the {"File Name", "Saved Name"} record of a
// saved file, anything else as it was stored).
struct WebBookMarkObject {
    WebBookMarkArrayPtr children; // folders only
    QVariant leaf;

    static WebBookMarkObject emptyFolder() { return {std::make_shared<WebBookMarkArray>(), {}}; }
    static WebBookMarkObject value(QVariant leaf) { return {nullptr, std::move(leaf)}; }
};

struct WebBookMarkNode {
    long long kind = kWebBookMarkHistory;
    QString name;
    WebBookMarkObject object;

    // Kinds 0, 1 and 3; a folder always has a children array.
    bool isFolder() const { return isFolderKind(kind); }
    static bool isFolderKind(long long kind) { return (unsigned long long)kind <= 3 && kind != kWebBookMarkBookmark; }
    WebBookMarkArray &children() const { return *object.children; }
    QString url() const { return object.leaf.toString(); }
    QString fileName() const; // a saved file's own name
    QString savedName() const; // a saved file's stored copy, in the saved-file folder
};

// One entry of a folder list: a folder (or the list root entry) and the
// depth at which a picker indents it.
struct WebBookMarkListEntry {
    WebBookMarkNodePtr object;
    int hierarchy = 0;
};
using WebBookMarkList = std::vector<WebBookMarkListEntry>;

// The live model of one stored tree, read from the settings store on first
// use (the bookmarks seeded first on a fresh home). changed() follows every
// save(), so that screens on other levels show edits made elsewhere (a
// history entry, an import).
class WebBookMarkTree : public QObject {
    Q_OBJECT
public:
    static WebBookMarkTree &bookmarks(); // "Bookmarks"
    static WebBookMarkTree &fileLists(); // "File Lists"
    static WebBookMarkTree &forMode(bool bookmarkMode) { return bookmarkMode ? bookmarks() : fileLists(); }

    bool isBookmarks() const { return m_key == QLatin1String("Bookmarks"); }
    QString key() const { return m_key; }
    // The root array, with its history folder in front.
    const WebBookMarkArrayPtr &root();
    // Writes the whole root under the tree's key and synchronizes the store.
    void save();
    // Drops the model and reads the tree again from the store.
    void reload();

Q_SIGNALS:
    void changed();

private:
    explicit WebBookMarkTree(QString key) : m_key(std::move(key)) {}
    QString m_key;
    WebBookMarkArrayPtr m_root;
};

class WebBookMarkManager {
public:
    // Inserts an empty history folder at index 0 unless element 0 is one.
    static void initBookmark(WebBookMarkArray &root);
    static bool isFolder(const WebBookMarkArray &array, int index) { return array.at(index)->isFolder(); }
    static QString nameAtIndex(const WebBookMarkArray &array, int index) { return array.at(index)->name; }
    static long long kindAtIndex(const WebBookMarkArray &array, int index) { return array.at(index)->kind; }

    // Records a visited page at the top of the history (at most 100 entries,
    // one per URL string, newest first) and saves "Bookmarks". The
    // user:password part of the address is never recorded.
    static void addHistory(const QString &url, const QString &title);
    // The address without its user-information part.
    static QString addressWithoutUserInfo(const QString &url);
    // The newest history entry's address; null when the history is empty.
    static QString lastVisitedURL();

    // Appends the folder-list entries of the array: depth-first, pre-order,
    // leaving out the excluded node and everything below it.
    static void makeList(WebBookMarkList &list, const WebBookMarkArray &array, int &hierarchy, const WebBookMarkNode *excluded);
    // The folder list of a whole root, from the start depth, with element 0
    // the list root entry (kind 3, named "Bookmarks" or "Documents", whose
    // object is the root itself).
    static WebBookMarkList folderList(const WebBookMarkArrayPtr &root, bool bookmarkMode, int startDepth,
                                      const WebBookMarkNode *excluded);
    // The index of the first entry whose folder holds that very array; 0 when none.
    static int searchObject(const WebBookMarkList &list, const WebBookMarkArray *current);

    // Append to or replace in the parent's children; each answers the new node.
    static WebBookMarkNodePtr addBookMark2(const QString &name, WebBookMarkObject object, const WebBookMarkNode &parent,
                                           long long kind);
    static WebBookMarkNodePtr changeObject(const QString &name, WebBookMarkObject object, const WebBookMarkNode &parent,
                                           int index, long long kind);
    // A saved file: kind 4, {"File Name": fileName, "Saved Name": savedName}.
    static WebBookMarkNodePtr saveFile(const QString &name, const QString &fileName, const QString &savedName,
                                       const WebBookMarkNode &parent);
    // Deletes the stored copies of every saved file below, then empties the array.
    static void deleteArray(WebBookMarkArray &array);

    // Whether saved files and documents may be used under the restrictions lock.
    static bool isDocumentRestrictionAllow();

    // The first run's bookmarks: when "Bookmarks" is absent, the "Bookmarks"
    // of the bundle's preset.xml, and "Web Page" 0 and "Web High Resolution"
    // 2 unless the user has chosen them already. The bookmark tree runs it
    // on its first read, whichever screen reads it first.
    static void seedPreset();

    // Property-list forms of a tree. Elements that are not dictionaries are
    // left out; a folder whose object is not an array reads as empty.
    static QVariantList toPropertyList(const WebBookMarkArray &array);
    static WebBookMarkArrayPtr fromPropertyList(const QVariantList &list);
};

} // namespace tw
