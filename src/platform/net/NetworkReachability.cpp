/*
 * Gives out watches that report connectivity changes, made by an installed factory if there is one
 * and otherwise backed by QNetworkInformation. create() may be called from several threads, as the
 * factory is shared under a mutex.
 */
#include "platform/net/NetworkReachability.h"

#include <QNetworkInformation>
#include <QObject>
#include <mutex>

namespace tw {
namespace {

std::mutex factoryMutex;
NetworkReachability::Factory installedFactory;

// The whole system's connectivity stands in for the host's: QNetworkInformation
// has no per-host answer. Only "disconnected" counts as unreachable.
class SystemReachability : public NetworkReachability {
public:
    bool start(Handler handler) override
    {
        QNetworkInformation *info = QNetworkInformation::instance();
        if (!info)
            return false;
        // The context's life is the watch's: resetting it cuts the connection, and a second
        // start() replaces the first watch. The current state is not reported, only later changes.
        m_context = std::make_unique<QObject>();
        QObject::connect(
            info, &QNetworkInformation::reachabilityChanged, m_context.get(),
            [handler](QNetworkInformation::Reachability r) { handler(r != QNetworkInformation::Reachability::Disconnected); });
        return true;
    }
    void stop() override { m_context.reset(); }

private:
    std::unique_ptr<QObject> m_context;
};

bool systemBackendLoaded()
{
    // Tried once per process; a failure is remembered too.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded;
}

} // namespace

std::unique_ptr<NetworkReachability> NetworkReachability::create(const QString &host)
{
    // Copied out so that the factory runs unlocked and may itself call setFactory() without
    // deadlock.
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory;
    }
    if (factory)
        return factory(host);
    if (!systemBackendLoaded())
        return nullptr;
    return std::make_unique<SystemReachability>();
}

void NetworkReachability::setFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    installedFactory = std::move(factory);
}

} // namespace tw
