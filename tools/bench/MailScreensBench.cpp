// Opening a 1,000-message mailbox of the fixture Dovecot
// (tests/peers/dovecot.sh) on the phone's screens until its header list is
// drawn: a tap on the mailbox, its newest page read on the IMAP worker, the
// list pushed, the next page read as the list loads, then the canvas laid
// out and painted offscreen. Against it, the same two page reads called
// directly on an engine manager on this thread. The screens should add
// little to the network: MailScreens within 1.3x of MailScreensPagesAlone.
#include "mail/IMAPEngineManager.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/HeaderListViewController.h"
#include "mail/ui/MailboxViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSslCertificate>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tw;

constexpr int kMessages = 1000;
const QString kMailbox = QStringLiteral("Thousand");

// The fixture Dovecot with the benchmark's mailbox filled, once for the run.
struct FilledDovecot {
    FilledDovecot()
    {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(TW_SOURCE_DIR "/tools/bench/imap-fill.py"), peer.value(QStringLiteral("IMAPS_PORT")),
                      caPath(), peer.value(QStringLiteral("PASSWORD")), kMailbox, QString::number(kMessages)});
        python.waitForFinished(300000);
        filled = python.readAllStandardOutput().trimmed().toInt() == kMessages;
    }
    QString caPath() const { return peer.value(QStringLiteral("DIR")) + QStringLiteral("/ca/ca.pem"); }
    QVariantMap account() const
    {
        return {{MailAddressKey, QStringLiteral("alice@example.org")},
                {MailUserNameKey, QStringLiteral("alice")},
                {MailPasswordKey, peer.value(QStringLiteral("PASSWORD"))},
                {MailServerKey, QStringLiteral("127.0.0.1")},
                {MailPortNumberKey, peer.value(QStringLiteral("IMAPS_PORT")).toInt()},
                {MailUseSSLKey, true}};
    }
    std::shared_ptr<IMAPEngineManager> manager() const
    {
        auto m = std::make_shared<IMAPEngineManager>();
        m->addCaCertificates(QSslCertificate::fromPath(caPath()));
        return m;
    }

    tw::test::Peer peer{QStringLiteral("dovecot.sh")};
    bool filled = false;
};

const FilledDovecot &dovecot()
{
    static FilledDovecot d;
    return d;
}

IMAPMailbox thousand()
{
    return IMAPMailbox(
        QVariantMap{{IMAPMailboxInternalNameKey, kMailbox}, {IMAPMailboxPathComponentsKey, QStringList{kMailbox}}});
}

// The two pages the header list shows first, read directly.
void BM_MailScreensPagesAlone(benchmark::State &state)
{
    const FilledDovecot &d = dovecot();
    if (!d.filled) {
        state.SkipWithError("the benchmark mailbox could not be filled");
        return;
    }
    const auto manager = d.manager();
    for (auto _ : state) {
        const QVariantMap first = manager->mailBoxViewController_Login(d.account(), thousand());
        manager->logout();
        const QVariantMap next = manager->headerListViewAddheaderList(d.account(), thousand(), IMAPEngineManager::kPageSize,
                                                                      2 * IMAPEngineManager::kPageSize);
        manager->logout();
        if (first.value(PageHeadersCountKey).toInt() != kMessages ||
            next.value(PageHeadersKey).toList().size() != IMAPEngineManager::kPageSize) {
            state.SkipWithError("a page came back short");
            return;
        }
    }
}
BENCHMARK(BM_MailScreensPagesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tap on the mailbox until both pages are listed and the canvas is painted.
void BM_MailScreens(benchmark::State &state)
{
    const FilledDovecot &d = dovecot();
    if (!d.filled) {
        state.SkipWithError("the benchmark mailbox could not be filled");
        return;
    }
    Device::setIdiom(UIUserInterfaceIdiom::Phone);
    ScopedManualClock clock;
    Window window;
    window.makeKeyWindow();
    auto boxes = std::make_shared<MailboxViewController>(nullptr, QList<IMAPMailbox>{thousand()});
    boxes->setTitle(QStringLiteral("Dovecot"));
    boxes->setEngineManager(d.manager());
    boxes->setAccountInfo(d.account());
    auto nav = std::make_shared<NavigationController>(boxes);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    test::ClickDriver person(&clock.clock());
    person.settle();
    const auto listed = [&] {
        const auto *list = qobject_cast<HeaderListViewController *>(nav->topViewController());
        return list && !list->isBusy() && list->headerList().size() == 2 * IMAPEngineManager::kPageSize;
    };
    for (auto _ : state) {
        state.PauseTiming();
        nav->popToRootViewControllerAnimated(false);
        person.waitForStillScreen();
        test::Spot row;
        const bool shown = person.untilTappable(kMailbox, nullptr, &row);
        state.ResumeTiming();
        if (!shown || !person.tap(row) || !person.until(listed, 60000)) {
            state.SkipWithError("the header list did not fill");
            break;
        }
        benchmark::DoNotOptimize(window.grab());
    }
    Device::setIdiom(UIUserInterfaceIdiom::Pad);
}
BENCHMARK(BM_MailScreens)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
