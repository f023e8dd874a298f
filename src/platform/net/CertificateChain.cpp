/*
 * Checks a server's certificates with OpenSSL against only the authorities passed in. The
 * authorities fill a fresh store, the first certificate of the chain is the one under test, and
 * the rest are offered as links between them without being trusted. A certificate that cannot be
 * parsed makes the whole check answer false.
 */
#include "platform/net/CertificateChain.h"

#include <QHostAddress>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace tw {

namespace {

struct OpenSSLDeleter {
    void operator()(X509 *x) const { X509_free(x); }
    void operator()(X509_STORE *s) const { X509_STORE_free(s); }
    void operator()(X509_STORE_CTX *c) const { X509_STORE_CTX_free(c); }
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using Certificate = std::unique_ptr<X509, OpenSSLDeleter>;

Certificate fromQt(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    return Certificate(d2i_X509(nullptr, &bytes, der.size()));
}

} // namespace

bool verifyCertificateChain(const QList<QSslCertificate> &chain, const QList<QSslCertificate> &authorities, const QString &host)
{
    if (chain.isEmpty() || authorities.isEmpty() || host.isEmpty())
        return false;
    std::unique_ptr<X509_STORE, OpenSSLDeleter> store(X509_STORE_new());
    for (const QSslCertificate &authority : authorities) {
        const Certificate anchor = fromQt(authority);
        if (!anchor || X509_STORE_add_cert(store.get(), anchor.get()) != 1)
            return false;
    }
    const Certificate leaf = fromQt(chain.first());
    std::unique_ptr<STACK_OF(X509), OpenSSLDeleter> intermediates(sk_X509_new_null());
    if (!leaf || !intermediates)
        return false;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // A failed push leaves ownership here, so the certificate is still freed. After a good
        // push it must be released, or it would be freed twice.
        Certificate intermediate = fromQt(chain[i]);
        if (!intermediate || !sk_X509_push(intermediates.get(), intermediate.get()))
            return false;
        intermediate.release(); // the stack owns it now
    }
    // Declared last so that it is destroyed first: it only borrows the store, the leaf and the
    // intermediates.
    std::unique_ptr<X509_STORE_CTX, OpenSSLDeleter> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    const QByteArray name = host.toUtf8();
    // IP addresses and host names are matched against different certificate entries, so the form
    // of the host picks the call. If setting it fails, verification must not run, because the
    // chain could then pass for another host.
    const bool nameSet = QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                                                     : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
    // Errors can also give a negative result, so only 1 counts as verified.
    return nameSet && X509_verify_cert(context.get()) == 1;
}

} // namespace tw
