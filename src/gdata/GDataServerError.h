#pragma once
// The structured error document the feed service answers a failed request
// with: one record per "error" element, so the service can report a summary.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace tw {

class GDataXMLElement;

class GDataServerError {
public:
    GDataServerError() = default;
    explicit GDataServerError(const GDataXMLElement &element);
    // The text of the first child of that local name in the GData namespace.
    static QString errorStringForParentElement(const GDataXMLElement &parent, const QString &childName);

    QString domain, code, internalReason, extendedHelpURI, sendReportURI;

    QString summary() const; // domain error code: "reason"
    QString description() const;
    bool operator==(const GDataServerError &other) const;
};

class GDataServerErrorGroup {
public:
    // nil when the bytes are not XML (hardened parse) or hold no error element.
    static std::optional<GDataServerErrorGroup> groupWithData(const QByteArray &data);
    static std::optional<QList<GDataServerError>> serverErrorsWithData(const QByteArray &data);

    QList<GDataServerError> errors() const { return m_errors; }
    void setErrors(const QList<GDataServerError> &errors) { m_errors = errors; }
    std::optional<GDataServerError> mainError() const;
    QString description() const;
    bool operator==(const GDataServerErrorGroup &other) const { return m_errors == other.m_errors; }

private:
    QList<GDataServerError> m_errors;
};

} // namespace tw
