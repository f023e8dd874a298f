#pragma once
// printjob-capture's web pages and documents (the options: CaptureOptions.h).
#include "CaptureOptions.h"
#include "PrintJob.h"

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
// Sets the renderer up from the job's parameters, with every sheet of the
// content in the range, and starts its pagination.
void configureRenderer(DrawContents &renderer, const QVariantMap &params);

// A web page or a document.
class WebJobPages : public CapturedPages {
public:
    explicit WebJobPages(const CaptureRequest &request);
    ~WebJobPages() override;
    // Reads the document, or loads and captures the page.
    bool prepare(QTextStream &err) override;
    void configure(const QVariantMap &params) override;
    DrawContents &renderer() override { return m_renderer; }

private:
    CaptureRequest m_request;
    std::unique_ptr<QWebEngineView> m_view;
    DrawContents m_renderer;
};

} // namespace tw
