#pragma once
// tests/peers/dav-stub.py on a free loopback port: scripted replies by path,
// every request logged. Stopped by its process id.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

namespace tw::test {

class DAVStub {
public:
    DAVStub();
    ~DAVStub();
    DAVStub(const DAVStub &) = delete;
    DAVStub &operator=(const DAVStub &) = delete;

    bool started() const { return m_pid > 0; }
    QString error() const { return m_error; }
    QString url(const QString &path) const;
    // The reply to path: status, headers and the body in pieces; without
    // announceLength no Content-Length is sent and the body ends as the
    // connection closes.
    void route(const QString &path, int status, const QStringList &chunks, const QJsonArray &headers = {},
               const QString &auth = {}, bool announceLength = true);
    // The connection of path's reply stays open after its body until release(path).
    void hold(const QString &path);
    // Lets path's held reply end; whether the stub said it did.
    bool release(const QString &path) const;
    QList<QJsonObject> requests() const;

private:
    void writeRoutes();

    QTemporaryDir m_dir;
    QJsonObject m_routes;
    long long m_pid = 0;
    int m_port = 0;
    QString m_error;
};

} // namespace tw::test
