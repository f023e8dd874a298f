#pragma once
// printjob-capture's web pages and documents (the options: CaptureOptions.h).
#include "CaptureOptions.h"
#include "PrintJob.h"
#include "RendererSetup.h"

#include "render/DrawContents.h"

#include <QSize>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QWebEngineView;

namespace tw {

// Runs the renderer's content preparation (prepareWebContent) in the event
// loop; answers the page count, or 0 with a message in err.
unsigned captureContent(DrawContents &renderer, QWebEngineView *view, const QUrl &load, QSize viewport, QTextStream &err);

// A web page, or a document that a web view shows (an HTML file).
class WebJobPages : public CapturedPages {
public:
    explicit WebJobPages(const CaptureRequest &request);
    ~WebJobPages() override;
    // Loads and captures the page or the document.
    bool prepare(QTextStream &err) override;
    void configure(const QVariantMap &params) override;
    DrawContents &renderer() override { return m_renderer; }

private:
    CaptureRequest m_request;
    std::unique_ptr<QWebEngineView> m_view;
    DrawContents m_renderer;
};

} // namespace tw
