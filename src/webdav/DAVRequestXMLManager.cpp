/*
 * Returns the fixed PROPFIND body from a literal that Qt keeps in static data, so a call builds
 * and copies nothing.
 */
#include "webdav/DAVRequestXMLManager.h"

namespace tw {

QByteArray DAVRequestXMLManager::propfindRequestXML()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                             "<D:getlastmodified/><D:getcontentlength/><D:resourcetype/><D:getcontenttype/>"
                             "</D:prop></D:propfind>");
}

} // namespace tw
