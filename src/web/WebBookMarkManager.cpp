/*
 * Keeps the bookmark and saved-file trees in memory and converts them to and from the property
 * lists in the settings store. A tree loads on the first root() call, which for bookmarks also
 * seeds the preset, and save() writes the whole root and signals the change. Most manager
 * functions work on the arrays they are given and leave saving to the caller, while addHistory()
 * saves by itself. Since nodes and arrays are shared pointers, an edit made through one holder is
 * seen by the others.
 */
#include "web/WebBookMarkManager.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Values.h"
#include "stores/WebFileManager.h"
#include "web/WebLogging.h"

#include <algorithm>

namespace tw {

namespace {

const QString kKind = QStringLiteral("Kind");
const QString kName = QStringLiteral("Name");
const QString kObject = QStringLiteral("Object");
const QString kFileName = QStringLiteral("File Name");
const QString kSavedName = QStringLiteral("Saved Name");
constexpr int kHistoryLimit = 100;

WebBookMarkNodePtr makeNode(long long kind, const QString &name, WebBookMarkObject object)
{
    auto node = std::make_shared<WebBookMarkNode>();
    node->kind = kind;
    node->name = name;
    node->object = std::move(object);
    // children() dereferences this pointer unchecked, so a folder kind passed in without an array
    // gets an empty one here.
    if (node->isFolder() && !node->object.children)
        node->object.children = std::make_shared<WebBookMarkArray>();
    return node;
}

WebBookMarkNodePtr historyFolder()
{
    return makeNode(kWebBookMarkHistory, QStringLiteral("History"), WebBookMarkObject::emptyFolder());
}

} // namespace

QString WebBookMarkNode::fileName() const { return stringForKey(object.leaf.toMap(), kFileName); }

QString WebBookMarkNode::savedName() const { return stringForKey(object.leaf.toMap(), kSavedName); }

WebBookMarkTree &WebBookMarkTree::bookmarks()
{
    static WebBookMarkTree tree(QStringLiteral("Bookmarks"));
    return tree;
}

WebBookMarkTree &WebBookMarkTree::fileLists()
{
    static WebBookMarkTree tree(QStringLiteral("File Lists"));
    return tree;
}

// The history folder is checked on every call, not just after loading, because callers can change
// the shared array in between. A root emptied by deleteArray() gets a new history folder here,
// which moves any other elements up by one index.
const WebBookMarkArrayPtr &WebBookMarkTree::root()
{
    if (!m_root) {
        if (isBookmarks())
            WebBookMarkManager::seedPreset();
        m_root = WebBookMarkManager::fromPropertyList(UserDefaults::standard().arrayForKey(m_key));
    }
    WebBookMarkManager::initBookmark(*m_root);
    return m_root;
}

// Going through root() loads the tree if need be and ensures that the history folder is stored in
// front. A failed write is only logged: the model keeps the edit and changed() is still emitted.
void WebBookMarkTree::save()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(WebBookMarkManager::toPropertyList(*root()), m_key);
    if (!defaults.synchronize())
        qCWarning(lcWeb) << "the settings file could not be written after a change of" << m_key;
    Q_EMIT changed();
}

// The next root() call builds new nodes. Arrays that a screen still holds from before are then
// detached, and edits made to them no longer reach save(), so listeners must fetch the root again.
void WebBookMarkTree::reload()
{
    m_root.reset();
    Q_EMIT changed();
}

void WebBookMarkManager::initBookmark(WebBookMarkArray &root)
{
    if (root.empty() || root.front()->kind != kWebBookMarkHistory)
        root.insert(root.begin(), historyFolder());
}

QString WebBookMarkManager::addressWithoutUserInfo(const QString &url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return url;
    const qsizetype start = scheme + 3;
    qsizetype end = url.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(stop, start);
        if (at >= 0)
            end = std::min(end, at);
    }
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return url;
    return url.left(start) + url.mid(at + 1);
}

void WebBookMarkManager::addHistory(const QString &url, const QString &title)
{
    const QString address = addressWithoutUserInfo(url);
    WebBookMarkTree &tree = WebBookMarkTree::bookmarks();
    // root() guarantees that element 0 exists and is the history folder.
    WebBookMarkArray &history = tree.root()->front()->children();
    const auto same =
        std::find_if(history.begin(), history.end(), [&](const WebBookMarkNodePtr &entry) { return entry->url() == address; });
    // The old entry goes before the trim, so a revisit in a full history drops no other page: 100
    // entries become 99, then 100 again. A new address in a full history has the oldest entry cut
    // by the resize to 99 before it is inserted.
    if (same != history.end())
        history.erase(same);
    if (history.size() > kHistoryLimit - 1)
        history.resize(kHistoryLimit - 1);
    history.insert(history.begin(), makeNode(kWebBookMarkBookmark, title, WebBookMarkObject::value(address)));
    tree.save();
}

QString WebBookMarkManager::lastVisitedURL()
{
    const WebBookMarkArray &history = WebBookMarkTree::bookmarks().root()->front()->children();
    return history.empty() ? QString() : history.front()->url();
}

// The depth is one counter shared by the whole recursion, raised for the children and lowered
// again afterwards, so siblings get equal values.
void WebBookMarkManager::makeList(WebBookMarkList &list, const WebBookMarkArray &array, int &hierarchy,
                                  const WebBookMarkNode *excluded)
{
    for (const WebBookMarkNodePtr &node : array) {
        if (!node->isFolder() || node.get() == excluded)
            continue;
        list.push_back({node, hierarchy});
        ++hierarchy;
        makeList(list, node->children(), hierarchy, excluded);
        --hierarchy;
    }
}

// The first entry found, normally the history folder, is replaced by the list root at depth 0,
// whatever startDepth is. The root must therefore have its history folder in front and that folder
// must not be the excluded one, or a real folder would vanish from the list.
WebBookMarkList WebBookMarkManager::folderList(const WebBookMarkArrayPtr &root, bool bookmarkMode, int startDepth,
                                               const WebBookMarkNode *excluded)
{
    WebBookMarkList list;
    int depth = startDepth;
    makeList(list, *root, depth, excluded);
    const QString name = localizedString(bookmarkMode ? QStringLiteral("Bookmarks") : QStringLiteral("Documents"));
    WebBookMarkListEntry top{makeNode(kWebBookMarkListRoot, name, {root, {}}), 0};
    if (list.empty())
        list.push_back(std::move(top));
    else
        list.front() = std::move(top);
    return list;
}

// Compares array addresses, not contents, so two empty folders stay distinct. The list root entry
// shares the root array, so the top level is found at 0, the same answer as for no match.
int WebBookMarkManager::searchObject(const WebBookMarkList &list, const WebBookMarkArray *current)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].object->object.children.get() == current)
            return int(i);
    }
    return 0;
}

// The parent is const, but its children array is shared and does change. Nothing is stored until
// the caller saves the tree.
WebBookMarkNodePtr WebBookMarkManager::addBookMark2(const QString &name, WebBookMarkObject object, const WebBookMarkNode &parent,
                                                    long long kind)
{
    WebBookMarkNodePtr node = makeNode(kind, name, std::move(object));
    parent.children().push_back(node);
    return node;
}

WebBookMarkNodePtr WebBookMarkManager::changeObject(const QString &name, WebBookMarkObject object, const WebBookMarkNode &parent,
                                                    int index, long long kind)
{
    WebBookMarkNodePtr node = makeNode(kind, name, std::move(object));
    // at() throws when the index is out of range. The old node is replaced, not altered, so anyone
    // still holding it keeps the former name and object.
    parent.children().at(index) = node;
    return node;
}

WebBookMarkNodePtr WebBookMarkManager::saveFile(const QString &name, const QString &fileName, const QString &savedName,
                                                const WebBookMarkNode &parent)
{
    const QVariantMap record{{kFileName, fileName}, {kSavedName, savedName}};
    return addBookMark2(name, WebBookMarkObject::value(record), parent, kWebBookMarkSavedFile);
}

// The stored names live in the nodes, so the files are removed before the array is cleared. The
// settings store still lists the entries until the tree is saved.
void WebBookMarkManager::deleteArray(WebBookMarkArray &array)
{
    for (const WebBookMarkNodePtr &node : array) {
        if (node->kind == kWebBookMarkSavedFile)
            WebFileManager::removeFile(node->savedName());
        else if (node->isFolder())
            deleteArray(node->children());
    }
    array.clear();
}

bool WebBookMarkManager::isDocumentRestrictionAllow()
{
    const UserDefaults &defaults = UserDefaults::standard();
    const QString passcode = defaults.stringForKey(QStringLiteral("Passcode"));
    // Without a passcode the restriction setting isn't consulted at all.
    if (passcode.isEmpty())
        return true;
    return defaults.boolForKey(QStringLiteral("Restriction Documents"));
}

void WebBookMarkManager::seedPreset()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The key's presence decides, not its content, so a user who deleted every bookmark doesn't
    // get the preset back.
    if (defaults.hasKey(QStringLiteral("Bookmarks")))
        return;
    QString error;
    const std::optional<QVariant> preset = readPropertyListFile(QStringLiteral(":/preset.xml"), &error);
    const QVariant bookmarks = preset ? preset->toMap().value(QStringLiteral("Bookmarks")) : QVariant();
    // Covers an unreadable preset as well as one without a bookmark array. Nothing is stored then,
    // so a later load of the tree tries again.
    if (bookmarks.typeId() != QMetaType::QVariantList) {
        qCWarning(lcWeb) << "no first bookmarks in preset.xml" << error;
        return;
    }
    defaults.setObject(bookmarks, QStringLiteral("Bookmarks"));
    // The start page and the resolution may have been chosen in the settings
    // before the bookmarks were first read.
    if (!defaults.hasKey(QStringLiteral("Web Page")))
        defaults.setInteger(0, QStringLiteral("Web Page"));
    if (!defaults.hasKey(QStringLiteral("Web High Resolution")))
        defaults.setInteger(2, QStringLiteral("Web High Resolution"));
    defaults.synchronize();
}

QVariantList WebBookMarkManager::toPropertyList(const WebBookMarkArray &array)
{
    QVariantList list;
    list.reserve(qsizetype(array.size()));
    for (const WebBookMarkNodePtr &node : array) {
        QVariantMap map{{kKind, node->kind}, {kName, node->name}};
        const QVariant object = node->isFolder() ? QVariant(toPropertyList(node->children())) : node->object.leaf;
        // A leaf without a value is written without an "Object" key, and reads back as an invalid
        // variant.
        if (object.isValid())
            map.insert(kObject, object);
        list.append(map);
    }
    return list;
}

WebBookMarkArrayPtr WebBookMarkManager::fromPropertyList(const QVariantList &list)
{
    auto array = std::make_shared<WebBookMarkArray>();
    array->reserve(size_t(list.size()));
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcWeb) << "a stored bookmark that is not a dictionary is left out";
            continue;
        }
        const QVariantMap map = element.toMap();
        const long long kind = longLongValue(map.value(kKind));
        const QVariant object = map.value(kObject);
        // The stored kind alone decides how "Object" is read. An unknown kind such as 7 or -1
        // counts as a leaf, so its value is kept as it is and written back by toPropertyList().
        WebBookMarkObject value = WebBookMarkNode::isFolderKind(kind) ? WebBookMarkObject{fromPropertyList(object.toList()), {}}
                                                                      : WebBookMarkObject::value(object);
        array->push_back(makeNode(kind, stringValue(map.value(kName)), std::move(value)));
    }
    return array;
}

} // namespace tw
