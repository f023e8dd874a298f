#pragma once
// What every page renderer of printjob takes from the job's parameters.
#include <QVariantMap>

namespace tw {

class DrawContents;

// The job's paper code: "oKarun PaperCode" itself, or the code inside the
// dictionary that --media makes of it.
unsigned jobPaperCode(const QVariantMap &params);

// Writes the format, orientation and print mode into the job's parameters
// and sets the renderer up from them and the rest of the job (paper,
// resolution, printer kind, colour).
void setUpRenderer(DrawContents &renderer, QVariantMap &params, unsigned mode, unsigned format, unsigned orientation);

} // namespace tw
