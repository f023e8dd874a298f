/*
 * Runs a Python HTTPS peer that plays the notes service for one account. The account reaches the
 * peer through a file in a temporary directory, and its request log comes back through another,
 * one JSON object per line. The constructor writes both files, starts the peer, and then sets the
 * trust and the host that lead the client to it.
 */
#include "EvernoteFakeAccount.h"

#include "cloud/EvernoteManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>

#include <cstdio>

namespace tw::test {

namespace {

QJsonObject note(const char *guid, const char *title, const char *notebook, const char *content)
{
    return {{"guid", guid}, {"title", title}, {"notebookGuid", notebook}, {"content", content}};
}

} // namespace

QJsonObject EvernoteFakeAccount::defaultAccount()
{
    return {
        {"username", "ada"},
        {"password", "lovelace"},
        {"token", "tok-1"},
        {"shard", "s1"},
        {"notebooks",
         QJsonArray{QJsonObject{{"guid", "nb-1"}, {"name", "Travel"}}, QJsonObject{{"guid", "nb-2"}, {"name", "Recipes"}}}},
        {"notes",
         QJsonArray{note("n-1", "Packing list", "nb-1", "<en-note><p>Passport, tickets</p></en-note>"),
                    note("n-2", "Hotels", "nb-1", "<en-note><p>Grand H\u00f4tel</p></en-note>"),
                    note("n-3", "Bread", "nb-2", "<en-note><p>Flour, water, salt</p></en-note>")}},
    };
}

EvernoteFakeAccount::EvernoteFakeAccount(const QJsonObject &account)
{
    // Written before the peer is started, which is given this file's path.
    setAccount(account);
    const QString log = m_dir.filePath(QStringLiteral("log"));
    // Creates the log empty, so requests() has a file to read before the first request.
    QFile(log).open(QIODevice::WriteOnly);
    m_peer = std::make_unique<Peer>(
        QStringLiteral("python-https.sh"),
        QStringList{QStringLiteral(TW_THRIFT_PYTHON), sourceDir() + QStringLiteral("/tests/peers/edam-fake.py"),
                    QStringLiteral("--cert"), testCertificateAuthority(QStringLiteral("server.pem")), QStringLiteral("--key"),
                    testCertificateAuthority(QStringLiteral("server.key")), QStringLiteral("--log"), log,
                    QStringLiteral("--account"), m_dir.filePath(QStringLiteral("account"))});
    // On a failed start the settings and the trusted certificates stay as they were; started() and
    // error() tell the test.
    if (!m_peer->started())
        return;
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(testCertificateAuthority(QStringLiteral("ca.pem"))));
    UserDefaults::standard().setObject(QStringLiteral("127.0.0.1:") + m_peer->lines().value(0).trimmed(),
                                       QString::fromLatin1(EvernoteSettings::kServiceHostKey));
}

bool EvernoteFakeAccount::started() const { return m_peer && m_peer->started(); }

QString EvernoteFakeAccount::error() const { return m_peer ? m_peer->error() : QString(); }

void EvernoteFakeAccount::setAccount(const QJsonObject &account)
{
    m_account = account;
    const QString path = m_dir.filePath(QStringLiteral("account"));
    // The temporary file sits beside its target because rename() replaces a file in one step only
    // within one filesystem.
    writeFile(path + QStringLiteral(".tmp"), QJsonDocument(account).toJson());
    // Replaced in one step: the fake never reads half a file.
    std::rename(QFile::encodeName(path + QStringLiteral(".tmp")).constData(), QFile::encodeName(path).constData());
}

QList<QJsonObject> EvernoteFakeAccount::requests() const
{
    QList<QJsonObject> all;
    for (const QByteArray &line : readFile(m_dir.filePath(QStringLiteral("log"))).split('\n')) {
        // Splitting leaves an empty piece after the final newline, which would otherwise count as
        // a request.
        if (!line.isEmpty())
            all.append(QJsonDocument::fromJson(line).object());
    }
    return all;
}

QList<QJsonObject> EvernoteFakeAccount::requests(const QString &op) const
{
    QList<QJsonObject> some;
    for (const QJsonObject &request : requests()) {
        if (request.value(QStringLiteral("op")).toString() == op)
            some.append(request);
    }
    return some;
}

} // namespace tw::test
