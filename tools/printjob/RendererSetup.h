#pragma once
// What every page renderer of printjob takes from the job's parameters.
#include <QVariantMap>

namespace tw {

class DrawContents;

// The job's paper code: "oKarun PaperCode" itself, or the code inside the
// dictionary that --media makes of it.
unsigned jobPaperCode(const QVariantMap &params);

// Sets the renderer up from the job's parameters: print mode, format,
// orientation, paper, resolution, printer kind and colour.
void setUpRenderer(DrawContents &renderer, const QVariantMap &params);

// setUpRenderer for a web page, document or mail, with every sheet of the
// content in the range, and its pagination started.
void configureRenderer(DrawContents &renderer, const QVariantMap &params);

} // namespace tw
