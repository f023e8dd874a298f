#pragma once
// Reads what a launch URL names (a local file or an http/https address)
// without blocking the caller: the answer comes on the caller's thread,
// once, with the bytes or the reason it failed. Reads stop at a time-out
// without progress and at a size limit.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace tw {

inline constexpr qint64 kLaunchFetchMaxBytes = 256LL << 20;
inline constexpr int kLaunchFetchTimeoutMs = 30000;

// context: the answer is dropped when it is destroyed first.
void fetchLaunchURL(const QString &url, QObject *context,
                    std::function<void(const QByteArray &data, const QString &error)> done,
                    qint64 maxBytes = kLaunchFetchMaxBytes, int timeoutMs = kLaunchFetchTimeoutMs);

} // namespace tw
