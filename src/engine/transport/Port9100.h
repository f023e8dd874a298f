#pragma once
// Raw printing: the encoder's bytes go unchanged over one TCP connection to
// the printer's raw port (the port field); no framing or prologue. The
// epilogue succeeds once the printer acknowledged every byte.
#include "engine/transport/SocketSender.h"

namespace tw {

class Port9100 : public SocketSender {
public:
    bool prologue() override { return true; }
    bool epilogue() override { return waitUntilSent(); }
};

} // namespace tw
