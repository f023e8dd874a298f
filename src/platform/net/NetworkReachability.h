#pragma once
// Whether a host can be reached, in the manner of the phone platform's
// reachability targets: a watch for one host that reports each change of
// "reachable" on the thread that started it.
//
// The system source reads QNetworkInformation; where no backend loads (most
// containers) create() answers nothing and the caller runs without a check.
// Tests install their own source with setFactory() and drive it.
#include <QString>
#include <functional>
#include <memory>

namespace tw {

class NetworkReachability {
public:
    using Handler = std::function<void(bool reachable)>;
    using Factory = std::function<std::unique_ptr<NetworkReachability>(const QString &host)>;

    virtual ~NetworkReachability() = default;
    // Starts watching; handler is called on each change, never after stop()
    // or destruction. false: no watch could be set up.
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;

    // A watch for host from the installed factory, else the system's; null
    // when the system has no reachability backend.
    static std::unique_ptr<NetworkReachability> create(const QString &host);
    // Installs a factory (an empty one: back to the system's).
    static void setFactory(Factory factory);
};

} // namespace tw
