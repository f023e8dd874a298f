#pragma once
// printjob ... --document FILE: a PDF or a picture read from its file and
// drawn by the page renderer without a web view, so that such a job starts
// no web engine (printjob-capture captures web pages, HTML documents and
// mails).
#include "PrintJob.h"

#include "render/DrawContents.h"

#include <QTextStream>

namespace tw {

// Whether printjob reads the document itself: a PDF or a picture file.
bool readsDocumentItself(const QString &file);

// The renderer set up for the request's web page or document: the address
// (a document's absolute path), its password from the password file, the
// title, the load limit and the capture zoom; a document is checked to
// exist and, when it is a picture, to decode. False with a message in err.
bool setUpWebContent(DrawContents &renderer, const CaptureRequest &request, QTextStream &err);

// A PDF or picture document.
class DocumentPages : public CapturedPages {
public:
    explicit DocumentPages(const CaptureRequest &request) : m_request(request) {}
    // Reads the document and counts its pages; false with a message in err
    // when it cannot print (missing, locked, no pages).
    bool prepare(QTextStream &err) override;
    void configure(const QVariantMap &params) override;
    DrawContents &renderer() override { return m_renderer; }

private:
    CaptureRequest m_request;
    DrawContents m_renderer;
};

} // namespace tw
