#pragma once
// An in-memory SNMP version 1 agent: Get and GetNext over a sorted table of
// objects, answering noSuchName the way printers do. It can be told to stay
// silent or to answer every GetNext with the identifier it was asked.
#include "engine/query/Snmp.h"

#include <map>

namespace tw::test {

class FakeSnmpAgent : public SnmpAgent {
public:
    void setText(const char *oid, const QByteArray &text)
    {
        SnmpVarBind b;
        b.type = SnmpOctetString;
        b.bytes = text;
        set(oid, b);
    }
    void setInt(const char *oid, qint32 value)
    {
        SnmpVarBind b;
        b.type = SnmpInteger;
        b.intValue = value;
        set(oid, b);
    }
    void set(const char *oid, SnmpVarBind b)
    {
        b.oid = snmpOid(oid);
        m_objects[b.oid] = b;
    }

    bool silent = false;
    bool repeatGetNext = false; // a broken agent: GetNext answers the identifier asked
    int exchanges = 0;

    int exchange(const std::vector<SnmpVarBind> &request, SnmpPdu &response, quint8 pduType) override
    {
        ++exchanges;
        if (silent)
            return kSnmpStatusTimeout;
        response = SnmpPdu();
        response.type = SnmpGetResponse;
        for (size_t i = 0; i < request.size(); ++i) {
            auto it = m_objects.end();
            if (pduType == SnmpGetNextRequest && repeatGetNext) {
                SnmpVarBind same = request[i];
                same.type = SnmpInteger;
                response.bindings.push_back(same);
                continue;
            }
            it = pduType == SnmpGetNextRequest ? m_objects.upper_bound(request[i].oid) : m_objects.find(request[i].oid);
            if (it == m_objects.end()) {
                response.errorStatus = 2; // noSuchName
                response.errorIndex = int(i) + 1;
                response.bindings = request;
                return 0;
            }
            response.bindings.push_back(it->second);
        }
        return 0;
    }

private:
    std::map<SnmpOid, SnmpVarBind> m_objects;
};

} // namespace tw::test
