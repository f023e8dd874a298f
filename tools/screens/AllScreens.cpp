/*
 * Fills a screen gallery by passing it to each module's own registration function in turn, so the
 * tools that use the gallery need only one call.
 */
#include "AllScreens.h"

#include "cloud/ui/CloudScreens.h"
#include "cloud/ui/EvernoteScreens.h"
#include "files_ui/FilesScreens.h"
#include "gdata_ui/GDataScreens.h"
#include "mail/ui/MailScreens.h"
#include "platform/ui/ScreenGallery.h"
#include "printdialog/PrintDialogScreens.h"
#include "printdialog/PrinterSetupScreens.h"
#include "shell/NoteScreens.h"
#include "shell/ShellScreens.h"
#include "web/ui/WebScreens.h"
#include "webdav/ui/WebDAVScreens.h"

// Call this before reading gallery.names(): the screens tool takes its --list output from there,
// and its default set when no names are given.
void registerAllScreens(tw::ScreenGallery &gallery)
{
    tw::registerControlsScreens(gallery);
    tw::registerPrinterSetupScreens(gallery);
    tw::registerPrintDialogScreens(gallery);
    tw::registerShellScreens(gallery);
    tw::registerPickerScreens(gallery);

    tw::registerNoteScreens(gallery);
    tw::registerGDataScreens(gallery);
    tw::registerWebScreens(gallery);
    tw::registerWebDAVScreens(gallery);
    tw::registerFilesScreens(gallery);
    tw::registerMailScreens(gallery);
    tw::registerCloudScreens(gallery);
    tw::registerEvernoteScreens(gallery);
}
