#pragma once
// Pages and files that the drawing tests share.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw::test {

// A 120 x 80 photograph-like picture: colour ramps with a red block at the top left.
QImage samplePhoto();

// A PDF of two 200 x 300 point pages written with the PDF back end: page 1
// has a black block at (20, 200, 40, 60) (y up) and a line of text, page 2 a
// grey block. True when written.
bool writeSamplePdf(const QString &path);

// Runs qpdf with the arguments; true when it succeeds.
bool qpdf(const QStringList &args);

} // namespace tw::test
