/*
 * Builds the byte strings of ESC/Page jobs: the job-language lines around a job, and the page
 * commands that start with the GS byte. The functions keep no state and send nothing, so the
 * caller has to put the pieces in order.
 */
#include "engine/encoders/escpage/EscpageCommands.h"

#include "platform/core/CFormat.h"

#include <cmath>

namespace tw::escpage {

QByteArray gs(const char *command) { return QByteArray("\x1d") + command; }

// The leading space lets the value be appended straight after another setting. Codes not listed
// give A4, so the result is not null.
const char *paperValue(unsigned paperCode)
{
    switch (paperCode) {
    case 1:
        return " PS=LT";
    case 2:
        return " PS=A3";
    case 3:
        return " PS=A5";
    case 4:
        return " PS=B4";
    case 5:
        return " PS=B5";
    case 6:
        return " PS=HLT";
    case 7:
        return " PS=LGL";
    default:
        return " PS=A4";
    }
}

QByteArray jobLanguageLeadIn() { return QByteArray("\x1b\x01@EJL \r\n"); }

QByteArray jobLanguageStart() { return QByteArray("@EJL SJ ID=\"1\"\r\n"); }

QByteArray jobLanguageSelect() { return QByteArray("@EJL SE LA=ESC/PAGE\r\n"); }

QByteArray jobLanguageSet(const RasterJobSettings &s)
{
    // Portrait, paper code 2 and no duplex give "@EJL SET OR=PO PS=A3", the fixed settings, then "
    // DX=OFF".
    QByteArray line("@EJL SET");
    line += s.orientation ? " OR=LA" : " OR=PO";
    line += paperValue(s.paperCode);
    line += " PK=NM PU=AU RS=QK RI=ON SN=OFF SZ=OFF SL=YES CO=1 QT=1";
    line += s.duplex ? " DX=ON BD=LE" : " DX=OFF";
    line += "\r\n";
    return line;
}

QByteArray jobLanguageEnter(const char *language) { return QByteArray("@EJL EN LA=") + language + "\r\n"; }

QByteArray resetCommand() { return gs("rhE"); }

QByteArray jobLanguageEnd() { return QByteArray("\x1b\x01@EJL \r\n@EJL EJ\r\n\x1b\x01"); }

CGPoint bandOrigin(CGRect content, bool fixedMargins)
{
    // The 60-dot shift may make the origin negative: content at (40, 100) gives (-20, 40).
    const float shift = fixedMargins ? 0 : 60;
    return CGPointMake(std::trunc(content.origin.x) - shift, std::trunc(content.origin.y) - shift);
}

QByteArray bandPosition(int x, int y) { return cformat("\x1d%dX\x1d%dY", x, y); }

QByteArray bandEnd() { return gs("ecrI"); }

} // namespace tw::escpage
