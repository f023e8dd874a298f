#pragma once
// What the job header of a raster printer language depends on.

namespace tw {

struct RasterJobSettings {
    int resolution = 300;
    unsigned paperCode = 0;
    unsigned orientation = 0; // 0 portrait, anything else landscape
    bool duplex = false;
    bool color = false;
};

} // namespace tw
