#pragma once
// The page and its toolbar as the browser and the file viewer lay them out:
// on a pad the toolbar is on top and the page under it, on a phone the
// toolbar is at the bottom.
#include "platform/ui/View.h"

#include <QUrl>

namespace tw {

class Toolbar;
class WebView;
class WebViewDelegate;

constexpr float kWebToolbarHeight = 44;

struct WebPageFrame {
    WebView *webView;
    Toolbar *toolBar;
};

// Adds the page (delegate set, scaled to fit) and the toolbar to root.
WebPageFrame addWebPageFrame(View *root, WebViewDelegate *delegate);

// Lets the page fetch url and nothing else: no other file, no address on
// the network (a page shown by address may load from its own server).
void restrictToPage(WebView *webView, const QUrl &url);
// Shows url under that restriction.
void loadFileOnly(WebView *webView, const QUrl &url);

} // namespace tw
