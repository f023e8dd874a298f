#pragma once
// PCL grey raster: every band drawn in 8-bit grey is turned into one bit a
// pixel by a 12 x 12 clustered-dot halftone whose phase follows the page, and
// sent as a single-plane raster block of uncompressed rows.
#include "engine/encoders/pcl/PrinterPCL.h"

namespace tw {

class PrinterPCLGray : public PrinterPCL {
public:
    using PrinterPCL::PrinterPCL;

    int printerBeginJob() override;
    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override;
};

} // namespace tw
