#pragma once
// Photographs the page a web view shows, screenful by screenful, into the
// capture store as PNG page images of zoom x viewport pixels. A page wider
// than the viewport is first scaled to fit its width (webFit), so that its
// right side is on the page images too.
//
// The web engine draws asynchronously, so the capture is a sequence of
// event-loop turns, never a wait inside the caller: each step scrolls the
// page and marks the frame with a one-pixel code in a column just outside
// the captured width, and the screenful is taken from the first frame the
// view shows with that code. Nothing waits a fixed time; only the load limit
// ends a page that never finishes loading or painting.
#include "render/DrawContents.h"

#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QWebEngineView;

namespace tw {

struct WebCaptureSettings {
    float zoom = 1;
    QSize viewport; // the screen in CSS pixels; empty: the view's own size
    int loadLimitMs = 30000; // for the load, and for each screenful to paint
    int spentMs = 0; // of the load limit, already taken before the capture
    QUrl load; // loaded into the view first when set
};

struct WebCaptureResult {
    QString error; // empty when the capture worked
    // The page shows nothing: no text, and no element but the ones an empty
    // document is given.
    bool showsNothing = false;
    int pages = 0; // page images written
    float heightRest = 0; // the last page image's new part, in its pixels
};

// Waits for the view's load to finish (loading `settings.load` first when
// set), then captures; a load of the view's own page that is stopped ends
// the wait too, and what the view shows is captured. A view whose last load
// failed (pageLoadFailure: it shows the engine's page about it), a failed load, an HTTP
// status other than 2xx or the load limit ends it with an error naming the
// address, and nothing stays in the capture store. The view gets back its size, zoom and scroll bars.
// `done` is called once, later, on the view's thread.
void captureWebView(QWebEngineView *view, const WebCaptureSettings &settings, std::function<void(const WebCaptureResult &)> done);

// The renderer's content made countable without blocking the caller: a
// document is read, or downloaded into the capture store, by
// fetchDocumentData; a web page is loaded into the view when `load` is set
// and captured at the renderer's zoom, within its load limit for the whole
// preparation. A page that shows nothing (an empty document) has no page to
// print, which the error says and webShowsNothing() tells, unless it is a
// mail's body, which prints under its header. `done` comes once, later, on the caller's thread, with the
// error (empty when none) and the renderer's page count; it is dropped when
// the context (which the renderer outlives) is destroyed first.
void prepareWebContent(DrawContents &renderer, QObject *context, QWebEngineView *view, const QUrl &load, QSize viewport,
                       std::function<void(const QString &error, unsigned pages)> done);

} // namespace tw
