#pragma once
// Verifies a server's certificate chain against a given set of trusted
// authorities only (not the system's), as a TLS client does: each signature
// up to one of the authorities, validity dates, the server purpose, and the
// host name or IP address. For components that verify certificates outside
// our own connections (the web engine asks about chains it cannot verify).
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace tw {

// chain: the server's certificate first, then any intermediates.
bool verifyCertificateChain(const QList<QSslCertificate> &chain, const QList<QSslCertificate> &authorities, const QString &host);

} // namespace tw
