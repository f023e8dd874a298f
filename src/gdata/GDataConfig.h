#pragma once
// Configuration values of the document feed client: namespace URIs, the
// document host, the error-domain prefix and the limits on XML from outside.
// Every other file reads them from here.
#include <QMap>
#include <QString>
#include <cstddef>

namespace tw::gdataconfig {

// Namespaces written by prefix: Atom (default), "app", "openSearch", "gd",
// "batch", "gAcl", "docs".
inline const QString atomNamespace() { return QStringLiteral("http://www.w3.org/2005/Atom"); }
inline const QString atomPubNamespace() { return QStringLiteral("http://www.w3.org/2007/app"); }
inline const QString openSearchNamespace() { return QStringLiteral("http://a9.com/-/spec/opensearch/1.1/"); }
// The host under which the service's own schemas live.
inline const QString schemaHost() { return QStringLiteral("http://schemas.google.com"); }
inline const QString gdataNamespace() { return schemaHost() + QStringLiteral("/g/2005"); }
inline const QString batchNamespace() { return schemaHost() + QStringLiteral("/gdata/batch"); }
inline const QString aclNamespace() { return schemaHost() + QStringLiteral("/acl/2007"); }
inline const QString docsNamespace() { return schemaHost() + QStringLiteral("/docs/2007"); }
inline const QString spreadsheetsNamespace() { return schemaHost() + QStringLiteral("/spreadsheets/2006"); }

// The prefix each namespace above is written with (Atom is the default namespace).
inline QMap<QString, QString> namespacePrefixes()
{
    return {{QStringLiteral("app"), atomPubNamespace()}, {QStringLiteral("openSearch"), openSearchNamespace()},
            {QStringLiteral("gd"), gdataNamespace()},    {QStringLiteral("batch"), batchNamespace()},
            {QStringLiteral("gAcl"), aclNamespace()},    {QStringLiteral("docs"), docsNamespace()}};
}

inline const QString kindScheme() { return gdataNamespace() + QStringLiteral("#kind"); }
inline const QString labelsScheme() { return gdataNamespace() + QStringLiteral("/labels"); }

// The document service's host.
inline const QString docsHost() { return QStringLiteral("docs.google.com"); }
// The provider's default host of the password sign-in (setting "GDataSignInHost").
inline const QString signInHost() { return QStringLiteral("www.google.com"); }

// Error domains are this prefix, a dot and the class family ("GDataXML").
inline const QString errorDomainPrefix() { return QStringLiteral("org.tidewren"); }

// XML from outside: documents larger than this are refused before parsing.
constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;
// Deepest element nesting accepted (libxml2's own limit without
// XML_PARSE_HUGE is 256; ours is checked after parsing and is lower, so that
// the recursive object parse stays shallow).
constexpr int maxElementDepth = 128;

} // namespace tw::gdataconfig
