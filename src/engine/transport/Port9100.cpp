/*
 * Ends the sending side after the job's last byte and reports success only when the peer closes
 * the connection.
 */
#include "engine/transport/Port9100.h"

namespace tw {

bool Port9100::epilogue()
{
    uint8_t ignored = 0;
    switch (endSending(false, ignored)) {
    case socketio::PeerEnd::Closed:
        return true;
    case socketio::PeerEnd::Stalled:
        return fail(peerName() + QStringLiteral(" neither read the job to its end nor closed the connection within ") +
                    duration(timeouts().writeStallMs));
    // Any other end fails the job without setting a message here.
    default:
        return false;
    }
}

} // namespace tw
