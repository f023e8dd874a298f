#pragma once
// printjob ... --web URL | --document FILE [--format 600..611]: a web page
// loaded into an offscreen web view and captured screenful by screenful, or
// a document (PDF or image) read from its file, printed through the page
// renderer in print mode 6.
//   --title T          the title line
//   --zoom 0..3        the capture zoom level (default: the "Web High
//                      Resolution" setting)
//   --viewport WxH     the screen the page is seen through, in CSS pixels
//                      (default 768x1024)
//   --load-timeout S   how long the page may take to load (default 30)
//   --password-file F  the document's password, the file's first line
#include "render/DrawContents.h"

#include <QSize>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QWebEngineView;

namespace tw {

struct WebJobOptions {
    QString title;
    int zoom = -1;
    QSize viewport{768, 1024};
    int loadTimeoutS = 30;
    QString passwordFile;
};

// Takes the option at args[i] (and its value) when it is one of the above;
// ok turns false for a bad value.
bool takeWebOption(const QStringList &args, qsizetype &i, WebJobOptions &options, bool &ok);

// Runs the renderer's content preparation (prepareWebContent) in the event
// loop; answers the page count, or 0 with a message in err.
unsigned captureContent(DrawContents &renderer, QWebEngineView *view, const QUrl &load, QSize viewport, QTextStream &err);
// Sets the renderer up from the job's parameters for the print mode, with
// every sheet of the content in the range, and starts its pagination.
void configureRenderer(DrawContents &renderer, QVariantMap &params, unsigned mode, unsigned format, unsigned orientation);

class WebJobPages {
public:
    WebJobPages();
    ~WebJobPages();
    // Reads the document, or loads and captures the page; false with a
    // message when the content has no page to print.
    bool prepare(bool document, const QString &address, const WebJobOptions &options, QTextStream &err);
    // Sets the renderer up from the job's parameters and starts its pagination.
    void configure(QVariantMap &params, unsigned format, unsigned orientation);
    DrawContents &renderer() { return m_renderer; }

private:
    std::unique_ptr<QWebEngineView> m_view;
    DrawContents m_renderer;
};

} // namespace tw
