#pragma once
// Raw printing: the encoder's bytes go unchanged over one TCP connection to
// the printer's raw port (the port field); no framing or prologue.
//
// The epilogue ends the sending side, so that the printer reads the end of
// the job, and waits for the printer to close its side: a printer that read
// the job to its end does, once it has it. The printer's kernel taking the
// bytes says only that they lie in its buffers (a printer that never reads
// takes a job smaller than them whole), so a printer that neither takes
// more of the job nor closes within the writes' stall limit fails the job;
// one that reads slowly keeps it going while it takes bytes. A printer that
// ended its side before it had the whole job and its end (a half-close)
// fails it too: that end says nothing of what it read. What the printer
// sends back meanwhile (its status) is read and dropped.
#include "engine/transport/SocketSender.h"

namespace tw {

class Port9100 : public SocketSender {
public:
    bool prologue() override { return true; }
    bool epilogue() override;
};

} // namespace tw
