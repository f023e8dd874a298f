/*
 * Starts a GET on a shared network manager and turns its end into one call of done. The progress
 * handler only marks and aborts an oversized transfer; the finished handler does the answering,
 * for success, failure and abort alike.
 */
#include "shell/LaunchFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace tw {

void fetchLaunchURL(const QString &url, QObject *context,
                    std::function<void(const QByteArray &, const QString &)> done, qint64 maxBytes, int timeoutMs)
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager->get(request);
    QPointer<QObject> guard(context);
    auto answer = std::make_shared<std::function<void(const QByteArray &, const QString &)>>(std::move(done));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        // An unknown total is reported as -1, so the received count is checked as well. The mark
        // is set before abort(), because abort() emits finished and that handler reads it.
        if (received > maxBytes || total > maxBytes)
            reply->setProperty("tooLarge", true), reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, answer] {
        // Comes before the guard test so that the reply is freed even when the answer is dropped.
        reply->deleteLater();
        if (!guard)
            return;
        if (reply->property("tooLarge").toBool())
            (*answer)({}, QStringLiteral("too large"));
        else if (reply->error() != QNetworkReply::NoError)
            (*answer)({}, reply->errorString());
        else
            (*answer)(reply->readAll(), {});
    });
}

} // namespace tw
