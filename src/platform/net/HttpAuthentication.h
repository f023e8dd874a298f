#pragma once
// A server's challenges (WWW-Authenticate, RFC 9110 11.6.1) and our answer
// to the one we speak best: Digest (RFC 7616, SHA-256 or MD5, each also in
// its "-sess" form, with qop "auth" or none) before Basic (RFC 7617). A name
// and password go as Latin-1 unless the challenge asks for UTF-8 or Latin-1
// cannot hold them.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tw {

struct HttpChallenge {
    QByteArray scheme; // lower case: "basic", "digest", ...
    QMap<QByteArray, QByteArray> params; // names lower case, values unquoted

    QString realm() const;
};

// Every challenge of these WWW-Authenticate values, in their order.
QList<HttpChallenge> parseChallenges(const QList<QByteArray> &values);
// The one we answer among them, or none when we speak none of them.
std::optional<HttpChallenge> chosenChallenge(const QList<HttpChallenge> &challenges);
// The Authorization field's value answering the challenge for a request of
// this method and target; cnonce: the client's own random value, in hex.
QByteArray authorization(const HttpChallenge &challenge, const QString &user, const QString &password, const QByteArray &method,
                         const QByteArray &target, const QByteArray &cnonce);

} // namespace tw
