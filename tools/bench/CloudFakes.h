#pragma once
// The Dropbox and document-feed fakes the download benchmarks run against,
// started on loopback with the clients' settings pointed at them.
#include "dropbox/DropboxSettings.h"
#include "gdata/GDataFake.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace tw::bench {

inline const QString kDropboxKey = QStringLiteral("benchkey0000001");
inline const QString kDropboxSecret = QStringLiteral("benchsecret0001");

// The Dropbox fake serving dir/tree, which holds big.bin of size bytes; the
// client's hosts point at it and its certificate authority is trusted.
// Null with state's error set when it did not start.
inline std::unique_ptr<test::Peer> startDropboxFake(const QTemporaryDir &dir, qint64 size, benchmark::State &state)
{
    QDir().mkpath(dir.filePath(QStringLiteral("tree")));
    QFile f(dir.filePath(QStringLiteral("tree/big.bin")));
    f.open(QIODevice::WriteOnly);
    const QByteArray block(1 << 20, 'x');
    for (qint64 written = 0; written < size; written += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), size - written));
    f.close();
    auto fake = std::make_unique<test::Peer>(
        QStringLiteral("python-https.sh"),
        QStringList{QStringLiteral("/usr/bin/python3"), test::sourceDir() + QStringLiteral("/tests/peers/dropbox-fake.py"),
                    dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("requests.log")),
                    test::testCertificateAuthority(QStringLiteral("server.pem")),
                    test::testCertificateAuthority(QStringLiteral("server.key")), kDropboxKey + u':' + kDropboxSecret,
                    QStringLiteral("tok:toksecret")});
    if (!fake->started() || fake->lines().size() < 2) {
        state.SkipWithError(fake->error().toUtf8().constData());
        return nullptr;
    }
    UserDefaults::standard().setObject(QStringLiteral("127.0.0.1:") + fake->lines()[0],
                                       QString::fromLatin1(DropboxSettings::kAPIHostKey));
    UserDefaults::standard().setObject(QStringLiteral("127.0.0.1:") + fake->lines()[1],
                                       QString::fromLatin1(DropboxSettings::kContentHostKey));
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(test::testCertificateAuthority(QStringLiteral("ca.pem"))));
    return fake;
}

// The document-feed fake, its certificate authority trusted; the address
// of a body of size bytes on it. Empty with state's error set when it did
// not start.
inline QString startGDataFakeBytes(qint64 size, std::unique_ptr<test::GDataFake> &fake, benchmark::State &state)
{
    fake = std::make_unique<test::GDataFake>();
    if (!fake->started()) {
        state.SkipWithError(fake->error().toUtf8().constData());
        return {};
    }
    return fake->url(QStringLiteral("/bytes?size=%1").arg(size)).toString();
}

} // namespace tw::bench
