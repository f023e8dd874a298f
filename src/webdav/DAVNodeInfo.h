#pragma once
// One folder or file of a WebDAV server. A folder holds its children (kept
// with the folders first once sorted); a child knows its folder without
// keeping it alive.
#include <QString>

#include <memory>
#include <vector>

namespace tw {

class DAVNodeInfo : public std::enable_shared_from_this<DAVNodeInfo> {
public:
    static std::shared_ptr<DAVNodeInfo> davNodeInfoWith(const std::shared_ptr<DAVNodeInfo> &parent, const QString &basePath,
                                                        const QString &relativePath, const QString &contentType);

    QString basepath() const { return m_basepath; }
    void setBasepath(const QString &path) { m_basepath = path; }
    QString relativePath() const { return m_relativePath; }
    void setRelativepath(const QString &path) { m_relativePath = path; }
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QString contentLength() const { return m_contentLength; }
    void setContentLength(const QString &length) { m_contentLength = length; }
    std::shared_ptr<DAVNodeInfo> parentNode() const { return m_parent.lock(); }
    void serParentNode(const std::shared_ptr<DAVNodeInfo> &parent)
    {
        m_parent = parent;
        m_hasParent = parent != nullptr;
    }
    bool isDirectory() const { return m_isDirectory; }
    void setIsDirectory(bool isDirectory) { m_isDirectory = isDirectory; }
    const std::vector<std::shared_ptr<DAVNodeInfo>> &subNodes() const { return m_subNodes; }
    quint32 folderCount() const { return m_folderCount; }

    // A folder counts as one only when it is marked so before it is added.
    void addChild(const std::shared_ptr<DAVNodeInfo> &child);
    void invalidateChildren();
    // Folders first, then by name ignoring case.
    void sortSubNods();

    QString fullPath() const; // null when the relative path does not join the base
    QString urlFullPath() const; // fullPath with spaces as "%20"
    QString contentName() const; // the last path component, decoded
    QString unitContetnLength() const;

    static QString kmgtUnitPerse(const QString &number);
    // The URL of path resolved against base (taken as a folder), fully
    // encoded (a raw space in path becomes "%20"); path as it is when base
    // is empty; null when either does not form a URL even so.
    static QString stringByAppendingURLPath(const QString &base, const QString &path);

private:
    QString m_basepath;
    QString m_relativePath;
    QString m_contentType;
    QString m_contentLength;
    std::weak_ptr<DAVNodeInfo> m_parent;
    bool m_hasParent = false; // the node keeps its URL when its folder goes first
    bool m_isDirectory = false;
    std::vector<std::shared_ptr<DAVNodeInfo>> m_subNodes;
    quint32 m_folderCount = 0;
};

} // namespace tw
