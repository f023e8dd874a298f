#pragma once
// A vertical shade behind the photo picker's info bar: rows one point high
// from mid-grey at the top to black 25 points down, black below.
#include "platform/ui/View.h"

namespace tw {

class GradientView : public View {
    Q_OBJECT
public:
    explicit GradientView(CGRect frame = CGRectZero);
    void drawRect(CGContext &ctx, CGRect rect) override;
    // The grey of a row: 0.5 - min(1, 0.02 row), never below black.
    static float greyOfRow(int row);
};

} // namespace tw
