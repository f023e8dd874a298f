/*
 * Turns a query's categories and parameters into the text of a request URL. The int, bool and date
 * setters store their values as strings in one map and pass on a null string to clear a name; the
 * matching getters take a null string as "absent". URL() then joins the feed address, the category
 * path and the sorted parameters, building everything anew at each call.
 */
#include "gdata/GDataQuery.h"

#include "gdata/GDataUtilities.h"
#include "platform/core/Values.h"

#include <QStringList>
#include <algorithm>

namespace tw {

// Category filters

void GDataCategoryFilter::addCategoryWithScheme(const QString &scheme, const QString &term)
{
    addCategory(GDataCategory::categoryWithScheme(scheme, term));
}

void GDataCategoryFilter::addExcludeCategoryWithScheme(const QString &scheme, const QString &term)
{
    addExcludeCategory(GDataCategory::categoryWithScheme(scheme, term));
}

// A null scheme gives the bare term, while an empty but non-null one still writes its braces:
// "{}term". Both strings go into one arg() call, so a "%2" inside the scheme isn't replaced by the
// term.
QString GDataCategoryFilter::queryStringForCategory(const GDataCategory &category)
{
    const QString scheme = category.scheme();
    return scheme.isNull() ? category.term() : QStringLiteral("{%1}%2").arg(scheme, category.term());
}

QString GDataCategoryFilter::stringValue() const
{
    QStringList parts;
    for (const auto &c : m_categories)
        parts << queryStringForCategory(*c);
    for (const auto &c : m_excludeCategories)
        parts << u'-' + queryStringForCategory(*c);
    return parts.join(u'|');
}

QString GDataCategoryFilter::description() const
{
    return QStringLiteral("GDataCategoryFilter %1: {%2}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), stringValue());
}

std::shared_ptr<GDataCategoryFilter> GDataCategoryFilter::copy() const
{
    auto filter = categoryFilter();
    for (const auto &c : m_categories)
        filter->addCategory(c->copyAs<GDataCategory>());
    for (const auto &c : m_excludeCategories)
        filter->addExcludeCategory(c->copyAs<GDataCategory>());
    return filter;
}

// Parameters

void GDataQuery::addCustomParameterWithName(const QString &name, const QString &value)
{
    // Null removes, empty doesn't: an empty value is stored and written as "name=".
    if (value.isNull())
        m_parameters.remove(name);
    else
        m_parameters.insert(name, value);
}

void GDataQuery::addCustomParameterWithName(const QString &name, int value, int removeForValue)
{
    // With -1 as removeForValue, 25 is stored as "25" and -1 removes the name.
    addCustomParameterWithName(name, value == removeForValue ? QString() : QString::number(value));
}

int GDataQuery::intValueForParameterWithName(const QString &name, int missingValue) const
{
    const QString text = m_parameters.value(name);
    return text.isNull() ? missingValue : intValue(text);
}

void GDataQuery::addCustomParameterWithName(const QString &name, bool value, bool defaultValue)
{
    // Only a departure from the default is stored: with default true, false writes "false" and
    // true removes the name.
    addCustomParameterWithName(name, value == defaultValue ? QString() : QString::fromLatin1(value ? "true" : "false"));
}

bool GDataQuery::boolValueForParameterWithName(const QString &name, bool defaultValue) const
{
    const QString text = m_parameters.value(name);
    // A present value is true only if it spells "true" in any case; "1" gives false even when the
    // default is true.
    return text.isNull() ? defaultValue : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void GDataQuery::addCustomParameterWithName(const QString &name, const std::optional<GDataDateTime> &dateTime)
{
    addCustomParameterWithName(name, dateTime ? dateTime->RFC3339String() : QString());
}

std::optional<GDataDateTime> GDataQuery::dateTimeForParameterWithName(const QString &name) const
{
    const QString text = m_parameters.value(name);
    if (text.isNull())
        return std::nullopt;
    return GDataDateTime::dateTimeWithRFC3339String(text);
}

bool GDataQuery::isAscendingOrder() const
{
    return valueForParameterWithName(QStringLiteral("sortorder")).compare(QLatin1String("ascending"), Qt::CaseInsensitive) == 0;
}

void GDataQuery::setIsAscendingOrder(bool ascending)
{
    // Both directions are written out, so false doesn't clear the parameter;
    // removeCustomParameterWithName() does.
    addCustomParameterWithName(QStringLiteral("sortorder"), QString::fromLatin1(ascending ? "ascending" : "descending"));
}

bool GDataQuery::shouldFormatErrorsAsXML() const
{
    return valueForParameterWithName(QStringLiteral("err")).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

void GDataQuery::setShouldFormatErrorsAsXML(bool on)
{
    addCustomParameterWithName(QStringLiteral("err"), on ? QStringLiteral("xml") : QString());
}

void GDataQuery::addCategoryFilterWithCategory(const std::shared_ptr<GDataCategory> &category)
{
    // A filter of its own gives the category its own path segment: two calls with a and b yield
    // "-/a/b", while one filter holding both has the text "a|b".
    auto filter = GDataCategoryFilter::categoryFilter();
    filter->addCategory(category);
    addCategoryFilter(filter);
}

void GDataQuery::addCategoryFilterWithScheme(const QString &scheme, const QString &term)
{
    addCategoryFilterWithCategory(GDataCategory::categoryWithScheme(scheme, term));
}

// Output

QString GDataQuery::categoryFilterString() const
{
    if (m_categoryFilters.isEmpty())
        return QString("");
    QString path = QStringLiteral("-");
    for (const auto &filter : m_categoryFilters) {
        const QString escaped = GDataUtilities::stringByURLEncodingForURI(filter->stringValue());
        if (!escaped.isEmpty())
            path += u'/' + escaped;
    }
    return path;
}

QString GDataQuery::queryParamString() const
{
    QStringList names = m_parameters.keys();
    // The map's keys come out case-sensitively, with "Q" before "max-results"; this puts
    // "max-results" first. The stable sort keeps names that differ only in case in map order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Name and value go into one arg() call, because escaped text holds percent signs and a second
    // call could take "%20" for a placeholder.
    QStringList pairs;
    for (const QString &name : names)
        pairs << QStringLiteral("%1=%2").arg(GDataUtilities::stringByURLEncodingStringParameter(name),
                                             GDataUtilities::stringByURLEncodingStringParameter(m_parameters.value(name)));
    return pairs.join(u'&');
}

QUrl GDataQuery::URL() const
{
    QString base = m_feedURL.toString(QUrl::FullyEncoded);
    QString query;
    // The query is split off because the categories belong to the path. A feed address ending in
    // "feed?a=1", with category x and max-results 5, becomes "feed/-/x?a=1&max-results=5".
    const int mark = base.indexOf(u'?');
    if (mark >= 0) {
        query = base.mid(mark + 1);
        base.truncate(mark);
    }
    const QString categories = categoryFilterString();
    if (!categories.isEmpty()) {
        if (!base.endsWith(u'/'))
            base += u'/';
        base += categories;
    }
    const QString parameters = queryParamString();
    if (!parameters.isEmpty())
        query = query.isEmpty() ? parameters : query + u'&' + parameters;
    if (!query.isEmpty())
        base += u'?' + query;
    // Strict parsing rejects malformed text instead of repairing it; the caller then gets an empty
    // QUrl.
    const QUrl url(base, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString GDataQuery::description() const
{
    return QStringLiteral("GDataQuery %1: {%2}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), URL().toString(QUrl::FullyEncoded));
}

} // namespace tw
