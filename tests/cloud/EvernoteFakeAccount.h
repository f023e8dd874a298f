#pragma once
// tests/peers/edam-fake.py serving one account (its --account mode) over
// HTTPS on loopback, with the settings pointing the notes client at it and
// the run's certificate authority trusted. The account is a JSON object the
// test may change at any time; the fake reads it at every request.
#include "support/SessionBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <memory>

namespace tw::test {

// A suite whose tests share one private session bus with an unlocked
// gnome-keyring (each test runs in a process of its own under ctest).
class KeyringSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = new SessionBusPeer(SessionBusPeer::Keyring::Unlocked); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_bus->started()) << s_bus->error().toStdString(); }

private:
    static inline SessionBusPeer *s_bus = nullptr;
};

class EvernoteFakeAccount {
public:
    // User "ada", password "lovelace", token "tok-1", shard "s1", two
    // notebooks ("Travel" nb-1, "Recipes" nb-2) and three notes.
    static QJsonObject defaultAccount();

    explicit EvernoteFakeAccount(const QJsonObject &account = defaultAccount());
    bool started() const;
    QString error() const;

    void setAccount(const QJsonObject &account);
    QJsonObject account() const { return m_account; }
    // The fake's log: one object per request received.
    QList<QJsonObject> requests() const;
    // The requests whose operation is op.
    QList<QJsonObject> requests(const QString &op) const;

private:
    QTemporaryDir m_dir;
    QJsonObject m_account;
    std::unique_ptr<Peer> m_peer;
};

} // namespace tw::test
