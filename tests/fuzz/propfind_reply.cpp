// Replies to folder listings, as a server sends them: pushed into the
// parser in pieces whose sizes the first byte chooses; every record has an
// href, and a failed reply reports why.
#include "FuzzSupport.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVPropfindXMLParser.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tw::fuzz::check;
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray reply = tw::fuzz::bytes(data + 1, size - 1);
    tw::DAVPropfindXMLParser parser;
    parser.clearData();
    for (qsizetype at = 0; at < reply.size(); at += piece)
        parser.push(reply.mid(at, piece));
    parser.finish();
    check(!parser.didError() || !parser.errorMessage().isEmpty());
    const QUrl folder(QStringLiteral("http://127.0.0.1/dav/"));
    for (const tw::DAVRecord &record : parser.directoryDataArray()) {
        check(!record.filePath.isEmpty());
        check(!record.contentType.isEmpty());
        tw::DAVAccessController::isSelfEntry(record, folder);
        tw::DAVAccessController::isPlainEntry(record);
    }
    return 0;
}
