#pragma once
// A photograph-like picture for the benchmarks: smooth colour fields with
// fine grain, so that run-length coding rarely pays.
#include <QImage>

namespace tw::bench {

QImage photoLikeImage(int width, int height);

} // namespace tw::bench
