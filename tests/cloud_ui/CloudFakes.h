#pragma once
// The cloud services' fakes as the cloud screens meet them, with the
// settings that point the clients at them.
//
// Both write settings: make them after anything that starts with fresh ones.
//
// DropboxFake: tests/peers/dropbox-fake.py serving a folder tree, for the
// application's own key and secret, with the tokens "tok1" and "revoked1"
// (refused with 401); its link page answers the application's return URL.
// configureGoogleDocs: the document feed fake (GDataFake) as the OAuth 2
// provider and the document host, with the test client.
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace tw::test {

class GDataFake;

class DropboxFake {
public:
    // files: paths under the account's root and their bytes.
    explicit DropboxFake(const QList<std::pair<QString, QByteArray>> &files = {});
    bool started() const { return m_peer && m_peer->started(); }
    QString error() const;
    QString tree() const { return m_dir.filePath(QStringLiteral("tree")); }
    // The return URL the link page at linkPage offers for token, fetched as
    // a browser fetches it; empty when the page has none.
    QString linkAnswer(const QUrl &linkPage, const QString &token) const;
    // The logged requests whose path begins with pathPrefix.
    QList<QJsonObject> requests(const QString &pathPrefix = {}) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Peer> m_peer;
};

// Points the OAuth 2 sign-in and the document list at fake, with its test client.
void configureGoogleDocs(const GDataFake &fake);

} // namespace tw::test
