#include "webdav/DAVNodeInfo.h"

#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace tw {

std::shared_ptr<DAVNodeInfo> DAVNodeInfo::davNodeInfoWith(const std::shared_ptr<DAVNodeInfo> &parent, const QString &basePath,
                                                          const QString &relativePath, const QString &contentType)
{
    auto node = std::make_shared<DAVNodeInfo>();
    node->serParentNode(parent);
    node->m_basepath = basePath;
    node->m_relativePath = relativePath;
    node->m_contentType = contentType;
    return node;
}

void DAVNodeInfo::addChild(const std::shared_ptr<DAVNodeInfo> &child)
{
    if (!child)
        return;
    m_subNodes.push_back(child);
    if (child->isDirectory())
        ++m_folderCount;
}

void DAVNodeInfo::invalidateChildren()
{
    m_subNodes.clear();
    m_folderCount = 0;
}

// Each name is worked out once: contentName() parses the node's URL.
void DAVNodeInfo::sortSubNods()
{
    struct Keyed {
        bool isDirectory;
        QString name;
        std::shared_ptr<DAVNodeInfo> node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_subNodes.size());
    for (auto &node : m_subNodes)
        keyed.push_back({node->isDirectory(), node->contentName(), std::move(node)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        m_subNodes[i] = std::move(keyed[i].node);
}

// Both are read as tolerantly as a listing reads its hrefs: a raw space or
// "%" in a server's href is escaped, so an entry that lists can be fetched.
QString DAVNodeInfo::stringByAppendingURLPath(const QString &base, const QString &path)
{
    if (base.isEmpty())
        return path;
    const QUrl folder(base.endsWith(u'/') ? base : base + u'/', QUrl::TolerantMode);
    const QUrl relative(path, QUrl::TolerantMode);
    if (!folder.isValid() || !relative.isValid())
        return {};
    const QUrl resolved = folder.resolved(relative);
    return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : QString();
}

QString DAVNodeInfo::fullPath() const
{
    if (!m_hasParent)
        return m_basepath;
    return stringByAppendingURLPath(m_basepath, m_relativePath);
}

QString DAVNodeInfo::urlFullPath() const { return QString(fullPath()).replace(u' ', QStringLiteral("%20")); }

// The last component is cut from the encoded path and then decoded, so that
// an encoded "/" stays in the name (and makes it no file name).
QString DAVNodeInfo::contentName() const
{
    const QString full = fullPath();
    const QUrl url(full, QUrl::StrictMode);
    const bool isURL = url.isValid() && !full.isEmpty();
    QString path = isURL ? url.path(QUrl::FullyEncoded) : m_relativePath;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    return isURL ? QUrl::fromPercentEncoding(last.toUtf8()) : last;
}

QString DAVNodeInfo::unitContetnLength() const { return kmgtUnitPerse(m_contentLength); }

QString DAVNodeInfo::kmgtUnitPerse(const QString &number)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    const QByteArray text = number.toLatin1();
    double value = std::strtod(text.constData(), nullptr);
    int steps = 0;
    while (value >= 1024 && steps < 8) {
        value *= 1.0 / 1024;
        ++steps;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(QLatin1String(units[steps]));
}

} // namespace tw
