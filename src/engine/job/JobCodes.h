#pragma once
// The numbered codes a job carries in its parameters: what it prints, how it
// is toned, laid out and fed. The dialog and the shell set them, the renderer
// and the encoders read them. The numbers are stored with the last print
// settings and sent on the wire, so they stay as they are.

namespace tw {

// "oKarun Print Mode": the content a job prints.
enum PrintMode : unsigned {
    ModeContacts = 0,
    ModeCamera = 1,
    ModePhotos = 2,
    ModeMemo = 3,
    ModeCalendar = 4,
    ModeCard = 5,
    ModeWeb = 6,
    ModeMail = 7,
    ModeMailAttachment = 8,
};

// "oKarun Effect".
enum PrintEffect : int {
    EffectNone = 0,
    EffectSepia = 1,
};

// "oKarun Tidewren": 1 (the default) for pages of this application's own
// renderer, which the encoders place with fixed margins; any other value
// places them at the page source's content origin.
enum PagePlacement : int {
    PlacementContentOrigin = 0,
    PlacementFixedMargins = 1,
};

// "oKarun Layout".
enum PrintLayout : int {
    LayoutMargins = 0,
    LayoutBorderless = 1,
    LayoutBorderlessShrunk = 2, // borderless with the page shrunk to fit
};

// "oKarun Quality": the dialog's quality segment.
enum PrintQuality : int {
    QualityDraft = 0,
    QualityNormal = 1,
    QualityHigh = 2,
};

// "oKarun Tray": the paper source as the printer's language numbers it.
enum PaperTray : int {
    TrayUpper = 1,
    TrayPhoto = 4,
    TrayLower = 6,
};

// The modes whose PDF files the renderer draws at 200 dpi for a PDF-over-IPP
// printer: the job says so ("oKarun isPDF") and the PDF encoder takes its
// 200-dpi road for them.
inline bool modeSendsPdfDocument(unsigned mode) { return mode == ModeWeb || mode == ModeMailAttachment; }

} // namespace tw
