// SNMP replies from the network: a datagram the decoder accepts encodes and
// decodes again; then the printer query and the supplies reading run against
// a printer whose every reply is the next datagram of the input.
#include "FuzzSupport.h"
#include "engine/query/Snmp.h"
#include "engine/query/SnmpBer.h"
#include "engine/query/TWStatus.h"
#include "engine/query/oKarunInformation.h"

namespace {

// Replies taken in turn from the input: each a two-byte big-endian length
// and that many bytes; a datagram the decoder refuses is no answer.
class ReplayAgent : public tw::SnmpAgent {
public:
    explicit ReplayAgent(const QByteArray &input) : m_input(input) {}
    int exchange(const std::vector<tw::SnmpVarBind> &, tw::SnmpPdu &response, quint8) override
    {
        if (m_at + 2 > m_input.size())
            return tw::kSnmpStatusTimeout;
        const qsizetype length = (quint8(m_input[m_at]) << 8) | quint8(m_input[m_at + 1]);
        const QByteArray datagram = m_input.mid(m_at + 2, length);
        m_at += 2 + length;
        response = tw::SnmpPdu();
        return tw::snmpDecode(datagram, response) ? 0 : tw::kSnmpStatusTimeout;
    }

private:
    QByteArray m_input;
    qsizetype m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tw::fuzz::bytes(data, size);
    tw::SnmpPdu pdu;
    if (tw::snmpDecode(input, pdu)) {
        const QByteArray again = tw::snmpEncode(pdu);
        tw::SnmpPdu reread;
        tw::fuzz::check(again.isEmpty() || tw::snmpDecode(again, reread));
    }
    ReplayAgent printer(input);
    tw::oKarunInformation::printerInformationOfAgent(&printer, false, nullptr);
    ReplayAgent airPort(input);
    tw::oKarunInformation::printerInformationOfAgent(&airPort, true, nullptr);
    ReplayAgent supplies(input);
    tw::TWStatus::getSupplyOfAgent(supplies);
    return 0;
}
