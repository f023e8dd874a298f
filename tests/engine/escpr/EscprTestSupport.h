#pragma once
// The ink-jet library set up for a test: initialised with the host's
// operations and a fixed local time, a printer probed and selected on a
// loopback fake, and the byte layouts the tests compare against.
#include "FakePrinter.h"

#include "engine/encoders/escpr/Escpr.h"
#include "engine/encoders/escpr/EscprHost.h"
#include "engine/encoders/escpr/EscprInternal.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace tw::test {

// 2026-12-12 18:11:46, the time every test job carries.
int fixedLocalTime(EscprLocalTime *time);

class EscprLibrary {
public:
    EscprLibrary();
    ~EscprLibrary();
    EscprLibrary(const EscprLibrary &) = delete;
    EscprLibrary &operator=(const EscprLibrary &) = delete;

    int initResult() const { return m_init; }
    // Probes the fake's address on its port, selects the printer found and
    // sends the job to that port (queue "lp", rp "usb/printer").
    int selectFake(const FakePrinter &printer);

    static EscprPrinter lastFound;
    static int foundCount;

private:
    static int found(EscprPrinter printer);
    int m_init = 0;
};

// The attributes the adapter gives: RGB, A4, plain paper, standard border, normal quality.
EscprJobAttributes rgbAttributes();

// A whole job: start, one page per band set, end. Answers the first non-zero code.
int printPages(const EscprJobAttributes &attributes, const std::vector<std::vector<uint8_t>> &pages, uint32_t width,
               uint32_t bandRows);

// From now on, the sizes of the library's socket writes (through the host's
// operations) are kept in writeSizes().
void recordWriteSizes();
std::vector<int> &writeSizes();

QByteArray bytes(std::initializer_list<int> values);
QByteArray le32(uint32_t v);
QByteArray be16(uint32_t v);
QByteArray be32(uint32_t v);

} // namespace tw::test
