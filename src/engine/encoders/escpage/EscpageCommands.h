#pragma once
// The command bytes that the ESC/Page and ESC/Page-Color encoders share:
// the job-language lines around the job, the page origin and the band
// position.
#include "engine/job/oKarunDraw.h"
#include "engine/raster/RasterJobSettings.h"

#include <QByteArray>

namespace tw::escpage {

// GS followed by the command text.
QByteArray gs(const char *command);
// The job-language paper value of a paper code (" PS=A4" for codes without one).
const char *paperValue(unsigned paperCode);
// The job-language lines that open a job: the lead-in, the job start, the
// language selection and the SET line of the job's orientation, paper and
// duplex; each one write.
QByteArray jobLanguageLeadIn();
QByteArray jobLanguageStart();
QByteArray jobLanguageSelect();
QByteArray jobLanguageSet(const RasterJobSettings &settings);
// "@EJL EN LA=<language>" and its line end.
QByteArray jobLanguageEnter(const char *language);
// The end of the job: a reset, then the job-language end in its envelope; two writes.
QByteArray resetCommand();
QByteArray jobLanguageEnd();
// The page position of the first band's top left corner: the integer part of
// the content origin, moved 60 dots left and up for jobs not laid out by
// our renderer (no fixed margins).
CGPoint bandOrigin(CGRect content, bool fixedMargins);
// GS "<x>X" GS "<y>Y".
QByteArray bandPosition(int x, int y);
// GS "ecrI", the end of a band's raster.
QByteArray bandEnd();

} // namespace tw::escpage
