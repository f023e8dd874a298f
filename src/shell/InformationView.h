#pragma once
// A panel of the home menu that leads to the maker's web site: a touch on
// it shows the touch spot (a 64-point square centred where the finger came
// down); the spot goes while the finger is more than 32 points outside that
// square and comes back when it returns; lifting the finger while the spot
// shows posts "TidewrenOpenURLNotification". A cancelled touch posts
// nothing and leaves the spot until the next touch. Without a superview the
// panel ignores touches. Main thread only.
#include "platform/core/Device.h"
#include "platform/ui/View.h"

namespace tw {

class ImageView;

class InformationView : public View {
    Q_OBJECT
public:
    // touchImage: the spot's view (the panel adds and removes it; it owns it).
    InformationView(CGRect frame, ImageView *touchImage);
    ~InformationView() override;

    bool isTouchShown() const { return m_informationTouch; }
    // The panel holds no scrolling content: neither changes anything on screen.
    void changeOrientation(UIInterfaceOrientation) {}
    void flashScrollIndicators() {}

protected:
    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;
    void touchesCancelled(const TouchSet &) override {}

private:
    void showSpot(bool shown);

    ImageView *m_touchImage;
    CGRect m_touchRect = CGRectZero;
    bool m_informationTouch = false;
};

} // namespace tw
