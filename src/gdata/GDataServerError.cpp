/*
 * Reads the XML error body of a failed request into records and renders them as text.
 * GDataServerErrorGroup parses the bytes and makes one GDataServerError for each "error" element
 * under the root, and each record takes its five strings from child elements through
 * errorStringForParentElement. A field whose element is missing stays a null string, and the text
 * methods use that to decide what to print.
 */
#include "gdata/GDataServerError.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"
#include "gdata/GDataXMLNode.h"

#include <QStringList>

namespace tw {

GDataServerError::GDataServerError(const GDataXMLElement &element)
    : domain(errorStringForParentElement(element, QStringLiteral("domain"))),
      code(errorStringForParentElement(element, QStringLiteral("code"))),
      internalReason(errorStringForParentElement(element, QStringLiteral("internalReason"))),
      extendedHelpURI(errorStringForParentElement(element, QStringLiteral("extendedHelp"))),
      sendReportURI(errorStringForParentElement(element, QStringLiteral("sendReport")))
{
}

// Only the first match counts, so repeated children are ignored. A missing child gives a null
// QString, which description() leaves out.
QString GDataServerError::errorStringForParentElement(const GDataXMLElement &parent, const QString &childName)
{
    const QList<GDataXMLElement> children = parent.elementsForLocalName(childName, gdataconfig::gdataNamespace());
    return children.isEmpty() ? QString() : children.first().stringValue();
}

QString GDataServerError::summary() const
{
    // With domain "GData", code "badId" and reason "No such entry" this gives: GData error badId:
    // "No such entry". The three-argument arg() replaces all markers in one pass, so a "%1" inside
    // the server's text is not substituted again.
    if (!internalReason.isEmpty())
        return QStringLiteral("%1 error %2: \"%3\"").arg(domain, code, internalReason);
    return QStringLiteral("%1 error %2").arg(domain, code);
}

QString GDataServerError::description() const
{
    QStringList items;
    // The table points at this object's own members, so it is valid only during the call. The
    // isNull() test below still prints a field that is empty but not null, as in help="".
    const std::pair<const char *, const QString *> fields[] = {{"domain", &domain},
                                                               {"code", &code},
                                                               {"reason", &internalReason},
                                                               {"help", &extendedHelpURI},
                                                               {"report", &sendReportURI}};
    for (const auto &[name, value] : fields)
        if (!value->isNull())
            items << QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), *value);
    return QStringLiteral("GDataServerError %1: {%2}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), items.join(u' '));
}

bool GDataServerError::operator==(const GDataServerError &o) const
{
    return GDataUtilities::equalOrBothNil(domain, o.domain) && GDataUtilities::equalOrBothNil(code, o.code) &&
        GDataUtilities::equalOrBothNil(internalReason, o.internalReason) &&
        GDataUtilities::equalOrBothNil(extendedHelpURI, o.extendedHelpURI) &&
        GDataUtilities::equalOrBothNil(sendReportURI, o.sendReportURI);
}

std::optional<GDataServerErrorGroup> GDataServerErrorGroup::groupWithData(const QByteArray &data)
{
    const GDataXMLDocument document = GDataXMLDocument::fromData(data);
    if (document.isNull())
        return std::nullopt;
    GDataServerErrorGroup group;
    for (const GDataXMLElement &error :
         document.rootElement().elementsForLocalName(QStringLiteral("error"), gdataconfig::gdataNamespace()))
        group.m_errors.append(GDataServerError(error));
    // A parsed document without error elements counts as no group, so a group returned from here
    // has at least one record and its mainError() has a value. A group built by default or through
    // setErrors() may be empty.
    if (group.m_errors.isEmpty())
        return std::nullopt;
    return group;
}

std::optional<QList<GDataServerError>> GDataServerErrorGroup::serverErrorsWithData(const QByteArray &data)
{
    const auto group = groupWithData(data);
    return group ? std::optional(group->errors()) : std::nullopt;
}

std::optional<GDataServerError> GDataServerErrorGroup::mainError() const
{
    return m_errors.isEmpty() ? std::nullopt : std::optional(m_errors.first());
}

QString GDataServerErrorGroup::description() const
{
    QStringList errors;
    for (const GDataServerError &e : m_errors)
        errors << e.description();
    return QStringLiteral("GDataServerErrorGroup %1: {errors: (%2)}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), errors.join(QStringLiteral(", ")));
}

} // namespace tw
