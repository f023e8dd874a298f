/*
 * Describes a feed request that callers fill step by step and then render as a URL. The named
 * accessors are thin wrappers over string keys in one map, so a parameter set by name and one set
 * through its accessor are the same entry, and the last write wins. Categories gather in filter
 * objects, which the query holds by shared pointer in the order added. URL() reads feed address,
 * filters and map when called, so later changes show only in a later call. The document query adds
 * further keys but no state.
 */
#pragma once
// A feed URL plus named parameters and category filters, turned into the URL
// that is fetched. Every parameter, standard or custom, lives in one map;
// parameters are written sorted by name (case-insensitively) and escaped as
// form parameters, category filters as a "/-/" path.
#include "gdata/GDataDateTime.h"
#include "gdata/GDataElements.h"

#include <QMap>
#include <QUrl>

namespace tw {

// One set of category conditions, which becomes one segment of the query's path. Included and
// excluded categories live in two lists, each in the order added, and duplicates are kept.
// stringValue() dereferences each entry, so neither list may hold a null pointer.
class GDataCategoryFilter {
public:
    static std::shared_ptr<GDataCategoryFilter> categoryFilter() { return std::make_shared<GDataCategoryFilter>(); }
    // The list is a copy but its entries are shared: changing a category reached through it
    // changes the text of this filter.
    GDataCategory::List categories() const { return m_categories; }
    void setCategories(const GDataCategory::List &categories) { m_categories = categories; }
    void addCategory(const std::shared_ptr<GDataCategory> &category) { m_categories.append(category); }
    void addCategoryWithScheme(const QString &scheme, const QString &term);
    GDataCategory::List excludeCategories() const { return m_excludeCategories; }
    void setExcludeCategories(const GDataCategory::List &categories) { m_excludeCategories = categories; }
    void addExcludeCategory(const std::shared_ptr<GDataCategory> &category) { m_excludeCategories.append(category); }
    void addExcludeCategoryWithScheme(const QString &scheme, const QString &term);

    static QString queryStringForCategory(const GDataCategory &category); // "{scheme}term" or "term"
    QString stringValue() const; // a|b|-c
    QString description() const;
    std::shared_ptr<GDataCategoryFilter> copy() const;

private:
    GDataCategory::List m_categories;
    // Kept apart because the sign isn't stored in a category: being in this list is what makes a
    // term come out as "-term".
    GDataCategory::List m_excludeCategories;
};

// Base for queries on particular kinds of feed. A subclass adds accessors with new keys and must
// override copy(), or its copies come back as plain GDataQuery objects.
class GDataQuery {
public:
    // With no argument the feed URL is an empty QUrl, to be filled by setFeedURL() before URL() is
    // called.
    explicit GDataQuery(const QUrl &feedURL = QUrl()) : m_feedURL(feedURL) {}
    virtual ~GDataQuery() = default;
    static std::shared_ptr<GDataQuery> queryWithFeedURL(const QUrl &feedURL) { return std::make_shared<GDataQuery>(feedURL); }

    QUrl feedURL() const { return m_feedURL; }
    // A query string already in the URL is kept by URL() and comes before the parameters. It isn't
    // read into the map, so the getters don't see it.
    void setFeedURL(const QUrl &url) { m_feedURL = url; }

    // Generic parameters (a null value removes the parameter)
    void addCustomParameterWithName(const QString &name, const QString &value);
    void removeCustomParameterWithName(const QString &name) { m_parameters.remove(name); }
    // A missing name gives a null string, which is how the typed getters tell absent from empty.
    // Names are case-sensitive: a value stored under "Q" isn't found as "q".
    QString valueForParameterWithName(const QString &name) const { return m_parameters.value(name); }
    QMap<QString, QString> customParameters() const { return m_parameters; }
    // Replaces the whole map, so values set earlier through setMaxResults() and the other named
    // setters are gone unless the new map holds them.
    void setCustomParameters(const QMap<QString, QString> &parameters) { m_parameters = parameters; }
    void addCustomParameterWithName(const QString &name, int value, int removeForValue);
    int intValueForParameterWithName(const QString &name, int missingValue) const;
    void addCustomParameterWithName(const QString &name, bool value, bool defaultValue);
    bool boolValueForParameterWithName(const QString &name, bool defaultValue) const;
    // An empty optional removes the parameter; a present one is stored as RFC 3339 text, which
    // dateTimeForParameterWithName() parses back.
    void addCustomParameterWithName(const QString &name, const std::optional<GDataDateTime> &dateTime);
    std::optional<GDataDateTime> dateTimeForParameterWithName(const QString &name) const;

    // Standard parameters
    int startIndex() const { return intValueForParameterWithName(QStringLiteral("start-index"), -1); }
    // Only -1 clears the parameter; 0 and other negative numbers are written as given, with no
    // range check.
    void setStartIndex(int index) { addCustomParameterWithName(QStringLiteral("start-index"), index, -1); }
    int maxResults() const { return intValueForParameterWithName(QStringLiteral("max-results"), -1); }
    void setMaxResults(int count) { addCustomParameterWithName(QStringLiteral("max-results"), count, -1); }
    QString fieldSelection() const { return valueForParameterWithName(QStringLiteral("fields")); }
    void setFieldSelection(const QString &fields) { addCustomParameterWithName(QStringLiteral("fields"), fields); }
    QString fullTextQueryString() const { return valueForParameterWithName(QStringLiteral("q")); }
    // A null string removes "q", while an empty one is sent as "q=". The other plain text setters
    // follow the same rule.
    void setFullTextQueryString(const QString &q) { addCustomParameterWithName(QStringLiteral("q"), q); }
    QString author() const { return valueForParameterWithName(QStringLiteral("author")); }
    void setAuthor(const QString &author) { addCustomParameterWithName(QStringLiteral("author"), author); }
    QString orderBy() const { return valueForParameterWithName(QStringLiteral("orderby")); }
    void setOrderBy(const QString &order) { addCustomParameterWithName(QStringLiteral("orderby"), order); }
    bool isAscendingOrder() const;
    void setIsAscendingOrder(bool ascending);
    bool shouldShowDeleted() const { return boolValueForParameterWithName(QStringLiteral("showdeleted"), false); }
    // Written only when on: true stores "true" and false drops the name. The two other deleted
    // flags below are separate keys, and none of the three sets another.
    void setShouldShowDeleted(bool on) { addCustomParameterWithName(QStringLiteral("showdeleted"), on, false); }
    bool shouldRequireAllDeleted() const { return boolValueForParameterWithName(QStringLiteral("requirealldeleted"), false); }
    void setShouldRequireAllDeleted(bool on) { addCustomParameterWithName(QStringLiteral("requirealldeleted"), on, false); }
    bool shouldShowOnlyDeleted() const { return boolValueForParameterWithName(QStringLiteral("onlydeleted"), false); }
    void setShouldShowOnlyDeleted(bool on) { addCustomParameterWithName(QStringLiteral("onlydeleted"), on, false); }
    bool isStrict() const { return boolValueForParameterWithName(QStringLiteral("strict"), false); }
    void setIsStrict(bool on) { addCustomParameterWithName(QStringLiteral("strict"), on, false); }
    bool shouldPrettyPrint() const { return boolValueForParameterWithName(QStringLiteral("prettyprint"), false); }
    void setShouldPrettyPrint(bool on) { addCustomParameterWithName(QStringLiteral("prettyprint"), on, false); }
    QString protocolVersion() const { return valueForParameterWithName(QStringLiteral("v")); }
    void setProtocolVersion(const QString &v) { addCustomParameterWithName(QStringLiteral("v"), v); }
    QString resultFormat() const { return valueForParameterWithName(QStringLiteral("alt")); }
    void setResultFormat(const QString &alt) { addCustomParameterWithName(QStringLiteral("alt"), alt); }
    QString language() const { return valueForParameterWithName(QStringLiteral("hl")); }
    void setLanguage(const QString &hl) { addCustomParameterWithName(QStringLiteral("hl"), hl); }
    // The four date bounds from here on are independent of one another: no setter compares a
    // minimum with its maximum.
    std::optional<GDataDateTime> publishedMinDateTime() const
    {
        return dateTimeForParameterWithName(QStringLiteral("published-min"));
    }
    void setPublishedMinDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("published-min"), d);
    }
    std::optional<GDataDateTime> publishedMaxDateTime() const
    {
        return dateTimeForParameterWithName(QStringLiteral("published-max"));
    }
    void setPublishedMaxDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("published-max"), d);
    }
    std::optional<GDataDateTime> updatedMinDateTime() const
    {
        return dateTimeForParameterWithName(QStringLiteral("updated-min"));
    }
    void setUpdatedMinDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("updated-min"), d);
    }
    std::optional<GDataDateTime> updatedMaxDateTime() const
    {
        return dateTimeForParameterWithName(QStringLiteral("updated-max"));
    }
    void setUpdatedMaxDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("updated-max"), d);
    }
    bool shouldFormatErrorsAsXML() const;
    void setShouldFormatErrorsAsXML(bool on);

    // Category filters
    QList<std::shared_ptr<GDataCategoryFilter>> categoryFilters() const { return m_categoryFilters; }
    void setCategoryFilters(const QList<std::shared_ptr<GDataCategoryFilter>> &filters) { m_categoryFilters = filters; }
    // The filter is shared, not copied, so editing it after this call changes the next URL(). It
    // must not be null, since categoryFilterString() dereferences each entry.
    void addCategoryFilter(const std::shared_ptr<GDataCategoryFilter> &filter) { m_categoryFilters.append(filter); }
    void addCategoryFilterWithCategory(const std::shared_ptr<GDataCategory> &category);
    void addCategoryFilterWithScheme(const QString &scheme, const QString &term);

    QString categoryFilterString() const;
    QString queryParamString() const;
    QUrl URL() const; // invalid when the result is not a valid URL
    QString description() const;
    // Same feed URL and parameters; the filters are shared, not copied.
    virtual std::shared_ptr<GDataQuery> copy() const { return std::make_shared<GDataQuery>(*this); }

private:
    QUrl m_feedURL;
    QList<std::shared_ptr<GDataCategoryFilter>> m_categoryFilters;
    // Holds names and values unescaped. queryParamString() does the escaping, so callers must not
    // escape beforehand, or their percent signs would be encoded a second time.
    QMap<QString, QString> m_parameters;
};

// Has no members of its own: its accessors read and write the inherited map under fixed keys, so
// setCustomParameters() and removeCustomParameterWithName() reach these values too.
class GDataQueryDocs : public GDataQuery {
public:
    using GDataQuery::GDataQuery;
    // Needed beside the inherited queryWithFeedURL(), which makes a plain GDataQuery even when
    // called through this class and so would lack the accessors below.
    static std::shared_ptr<GDataQueryDocs> documentQueryWithFeedURL(const QUrl &feedURL)
    {
        return std::make_shared<GDataQueryDocs>(feedURL);
    }
    QString titleQuery() const { return valueForParameterWithName(QStringLiteral("title")); }
    void setTitleQuery(const QString &title) { addCustomParameterWithName(QStringLiteral("title"), title); }
    bool isTitleQueryExact() const { return boolValueForParameterWithName(QStringLiteral("title-exact"), false); }
    // Kept apart from the title: the flag is written even if no title is set, and clearing the
    // title leaves it on.
    void setIsTitleQueryExact(bool on) { addCustomParameterWithName(QStringLiteral("title-exact"), on, false); }
    QString parentFolderName() const { return valueForParameterWithName(QStringLiteral("folder")); }
    void setParentFolderName(const QString &name) { addCustomParameterWithName(QStringLiteral("folder"), name); }
    bool shouldShowFolders() const { return boolValueForParameterWithName(QStringLiteral("showfolders"), false); }
    void setShouldShowFolders(bool on) { addCustomParameterWithName(QStringLiteral("showfolders"), on, false); }
    QString owner() const { return valueForParameterWithName(QStringLiteral("owner")); }
    void setOwner(const QString &owner) { addCustomParameterWithName(QStringLiteral("owner"), owner); }
    QString reader() const { return valueForParameterWithName(QStringLiteral("reader")); }
    void setReader(const QString &reader) { addCustomParameterWithName(QStringLiteral("reader"), reader); }
    QString writer() const { return valueForParameterWithName(QStringLiteral("writer")); }
    void setWriter(const QString &writer) { addCustomParameterWithName(QStringLiteral("writer"), writer); }
    // The opened and edited bounds behave like the published and updated ones: std::nullopt when
    // absent, and setting std::nullopt lifts the bound.
    std::optional<GDataDateTime> openedMinDateTime() const { return dateTimeForParameterWithName(QStringLiteral("opened-min")); }
    void setOpenedMinDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("opened-min"), d);
    }
    std::optional<GDataDateTime> openedMaxDateTime() const { return dateTimeForParameterWithName(QStringLiteral("opened-max")); }
    void setOpenedMaxDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("opened-max"), d);
    }
    std::optional<GDataDateTime> editedMinDateTime() const { return dateTimeForParameterWithName(QStringLiteral("edited-min")); }
    void setEditedMinDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("edited-min"), d);
    }
    std::optional<GDataDateTime> editedMaxDateTime() const { return dateTimeForParameterWithName(QStringLiteral("edited-max")); }
    void setEditedMaxDateTime(const std::optional<GDataDateTime> &d)
    {
        addCustomParameterWithName(QStringLiteral("edited-max"), d);
    }
    bool shouldShowRootParentLink() const { return boolValueForParameterWithName(QStringLiteral("showroot"), false); }
    void setShouldShowRootParentLink(bool on) { addCustomParameterWithName(QStringLiteral("showroot"), on, false); }
    bool shouldActuallyDelete() const { return boolValueForParameterWithName(QStringLiteral("delete"), false); }
    void setShouldActuallyDelete(bool on) { addCustomParameterWithName(QStringLiteral("delete"), on, false); }
    // The default is true here, unlike the other flags: an absent parameter reads as true, setting
    // false stores "false", and setting true removes the name. Getter and setter must keep the
    // same default, or a removed parameter would read back as the opposite of what was set.
    bool shouldConvertUpload() const { return boolValueForParameterWithName(QStringLiteral("convert"), true); }
    void setShouldConvertUpload(bool on) { addCustomParameterWithName(QStringLiteral("convert"), on, true); }
    bool shouldOCRUpload() const { return boolValueForParameterWithName(QStringLiteral("ocr"), false); }
    void setShouldOCRUpload(bool on) { addCustomParameterWithName(QStringLiteral("ocr"), on, false); }
    bool shouldCreateNewRevision() const { return boolValueForParameterWithName(QStringLiteral("new-revision"), false); }
    void setShouldCreateNewRevision(bool on) { addCustomParameterWithName(QStringLiteral("new-revision"), on, false); }
    QString sourceLanguage() const { return valueForParameterWithName(QStringLiteral("sourceLanguage")); }
    // The capital L in the key matters, since map lookups are case-sensitive; only the output
    // order ignores case.
    void setSourceLanguage(const QString &l) { addCustomParameterWithName(QStringLiteral("sourceLanguage"), l); }
    QString targetLanguage() const { return valueForParameterWithName(QStringLiteral("targetLanguage")); }
    void setTargetLanguage(const QString &l) { addCustomParameterWithName(QStringLiteral("targetLanguage"), l); }
    // Makes a GDataQueryDocs though the return type is the base, so a copy made through a
    // GDataQuery pointer keeps its class. The filters stay shared, as in the base.
    std::shared_ptr<GDataQuery> copy() const override { return std::make_shared<GDataQueryDocs>(*this); }
};

} // namespace tw
