#pragma once
// Records read from the service's JSON replies: a file or folder, the
// account and its quota. Missing keys give empty text, no date, 0 or NO.
// Records are immutable once built, so they may be built on one thread and
// read on another.
#include "platform/json/DBJsonValue.h"
#include "platform/core/KeyedArchiver.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

class DBMetadata : public KeyedCoding {
public:
    DBMetadata() = default;
    explicit DBMetadata(const JsonObject &dictionary);
    explicit DBMetadata(const KeyedUnarchiver &coder);
    void encodeWithCoder(KeyedArchiver &coder) const override;

    // "EEE, dd MMM yyyy HH:mm:ss Z" in English; no date when the text does not match.
    static QDateTime parseDate(const QString &text);

    bool thumbnailExists() const { return m_thumbnailExists; }
    long long totalBytes() const { return m_totalBytes; }
    const QDateTime &lastModifiedDate() const { return m_lastModifiedDate; }
    const QString &path() const { return m_path; }
    bool isDirectory() const { return m_isDirectory; }
    // A folder's children in reply order; none when the reply had no "contents".
    const std::optional<std::vector<DBMetadata>> &contents() const { return m_contents; }
    const QString &hash() const { return m_hash; }
    const QString &humanReadableSize() const { return m_humanReadableSize; }
    const QString &root() const { return m_root; }
    const QString &icon() const { return m_icon; }
    const QString &rev() const { return m_rev; }
    long long revision() const { return m_revision; }
    bool isDeleted() const { return m_isDeleted; }
    const QString &filename() const { return m_filename; } // last component of path

    // Equal when both have the same non-empty rev; records without a rev are
    // equal to nothing else.
    bool operator==(const DBMetadata &other) const;

private:
    void deriveFilename();

    bool m_thumbnailExists = false;
    long long m_totalBytes = 0;
    QDateTime m_lastModifiedDate;
    QString m_path;
    bool m_isDirectory = false;
    std::optional<std::vector<DBMetadata>> m_contents;
    QString m_hash;
    QString m_humanReadableSize;
    QString m_root;
    QString m_icon;
    QString m_rev;
    long long m_revision = 0;
    bool m_isDeleted = false;
    QString m_filename;
};

class DBQuota : public KeyedCoding {
public:
    DBQuota() = default;
    explicit DBQuota(const JsonObject &dictionary);
    explicit DBQuota(const KeyedUnarchiver &coder);
    void encodeWithCoder(KeyedArchiver &coder) const override;

    long long normalConsumedBytes() const { return m_normal; }
    long long sharedConsumedBytes() const { return m_shared; }
    long long totalBytes() const { return m_total; }
    long long totalConsumedBytes() const { return m_normal + m_shared; }

private:
    long long m_normal = 0;
    long long m_shared = 0;
    long long m_total = 0;
};

class DBAccountInfo : public KeyedCoding {
public:
    DBAccountInfo() = default;
    explicit DBAccountInfo(const JsonObject &dictionary);
    explicit DBAccountInfo(const KeyedUnarchiver &coder);
    void encodeWithCoder(KeyedArchiver &coder) const override;

    const QString &country() const { return m_country; }
    const QString &displayName() const { return m_displayName; }
    const std::optional<DBQuota> &quota() const { return m_quota; }
    const QString &userId() const { return m_userId; }
    const QString &referralLink() const { return m_referralLink; }

private:
    QString m_country;
    QString m_displayName;
    std::optional<DBQuota> m_quota;
    QString m_userId;
    QString m_referralLink;
};

} // namespace tw
