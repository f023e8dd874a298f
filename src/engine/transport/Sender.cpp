/*
 * Counts, across the whole process, the senders that show network activity, beside base connection
 * steps that succeed without sending anything. A sender counts itself in at most once, so repeated
 * opens and closes keep the total right.
 */
#include "engine/transport/Sender.h"

namespace tw {

namespace {
std::atomic<int> g_activeConnections{0};
}

Sender::~Sender() { hideNetworkActivity(); }

bool Sender::open()
{
    showNetworkActivity();
    return true;
}

bool Sender::prologue() { return true; }
bool Sender::epilogue() { return true; }

void Sender::close() { hideNetworkActivity(); }

long Sender::send(const uint8_t *, size_t length) { return long(length); }

QString Sender::destination() const
{
    return QStringLiteral("the printer at ") + QString::fromUtf8(m_printerAddress) + QLatin1Char(':') + QString::number(m_port);
}

bool Sender::networkActivityVisible() { return g_activeConnections.load() > 0; }

void Sender::showNetworkActivity()
{
    // Two opens in a row add 1, and one close takes it away.
    if (!m_activityShown) {
        m_activityShown = true;
        ++g_activeConnections;
    }
}

void Sender::hideNetworkActivity()
{
    if (m_activityShown) {
        m_activityShown = false;
        --g_activeConnections;
    }
}

} // namespace tw
