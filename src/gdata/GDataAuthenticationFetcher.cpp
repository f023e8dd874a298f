/*
 * Builds the password sign-in request for the feed service and hands it back as a fetcher that the
 * caller still has to start. The host comes from the caller, else from the stored setting, else
 * from gdataconfig. User name and password then go both into the form body and into the fetcher's
 * credential.
 */
#include "gdata/GDataAuthenticationFetcher.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"
#include "platform/core/UserDefaults.h"

namespace tw {

QString percentEscapedFormValue(const QString &value) { return GDataUtilities::stringByURLEncodingForURI(value); }

QString GDataAuthenticationFetcher::defaultSignInDomain()
{
    const QString host = UserDefaults::standard().stringForKey(QString::fromLatin1(kSignInHostKey));
    return host.isEmpty() ? gdataconfig::signInHost() : host;
}

std::shared_ptr<GTMHTTPFetcher> GDataAuthenticationFetcher::authTokenFetcherWithUsername(
    const QString &username, const QString &password, const QString &service, const QString &source, const QString &signInDomain,
    const QString &accountType, const Parameters &additionalParameters, const HTTPHeaders &customHeaders)
{
    if (username.isEmpty() || password.isEmpty())
        return nullptr;
    const QString domain = signInDomain.isEmpty() ? defaultSignInDomain() : signInDomain;
    // The port colon is part of the test: "localhost:8080" gives http, a bare "localhost" gives
    // https.
    const QString scheme = domain.startsWith(QStringLiteral("localhost:")) ? QStringLiteral("http") : QStringLiteral("https");
    URLRequest request;
    request.url = QUrl(QStringLiteral("%1://%2/accounts/ClientLogin").arg(scheme, domain), QUrl::StrictMode);
    request.timeoutMs = 60000;
    for (const auto &header : customHeaders)
        request.setValue(header.second, header.first);
    request.setValue("application/x-www-form-urlencoded", "Content-Type");

    // The values go into one arg() call, which substitutes in a single pass. Chained calls would
    // rescan the escaped text, where a blank has become "%20" and would be taken for a
    // placeholder.
    QString body = QStringLiteral("Email=%1&Passwd=%2&source=%3&service=%4&accountType=%5")
                       .arg(percentEscapedFormValue(username), percentEscapedFormValue(password), percentEscapedFormValue(source),
                            percentEscapedFormValue(service),
                            percentEscapedFormValue(accountType.isEmpty() ? QStringLiteral("HOSTED_OR_GOOGLE") : accountType));
    // Only the values are escaped here, so parameter names must already be fit for a form.
    for (const auto &parameter : additionalParameters)
        body += QStringLiteral("&%1=%2").arg(parameter.first, percentEscapedFormValue(parameter.second));

    auto fetcher = GTMHTTPFetcher::fetcherWithRequest(request);
    fetcher->setPostData(body.toUtf8());
    fetcher->setCredential(URLCredential{username, password, {}, -1});
    fetcher->setRetryEnabled(true);
    return fetcher;
}

} // namespace tw
