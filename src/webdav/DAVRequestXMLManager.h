#pragma once
// The body of every folder listing: the four properties a listing reads.
#include <QByteArray>

namespace tw {

class DAVRequestXMLManager {
public:
    static QByteArray propfindRequestXML();
};

} // namespace tw
