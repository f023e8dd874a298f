#pragma once
// What the three cloud services' screens share: the services' fixed order,
// titles and icons, the icon of a listed file (by its extension or its
// document kind), and the texts of the sign-in and list screens.
//
// Texts come from the default string table (a missing key shows the key).
// Icons are bundle images (":/images/<name>"); one that cannot be loaded is
// replaced by "web_none.png". Nothing is cached. Extensions and kinds are
// compared exactly: "JPG", "Pdf" and "tiff" give the neutral icon.
#include "platform/graphics/UIImage.h"

#include <QString>

namespace tw {

// The cloud services in the order the storage home lists them.
enum CloudStrageIndex : int {
    kCloudStrageEvernote = 0,
    kCloudStrageGoogleDocs = 1,
    kCloudStrageDropbox = 2,
    kCloudStrageCount = 3,
};

class CloudContentsUtillity {
public:
    static UIImage folderImage();
    // index: the service the file is listed by; info: nothing for a note,
    // the document kind for Google Docs, the file name's extension for
    // Dropbox. A null image for any other index.
    static UIImage fileImageOfType(int index, const QString &info);
    // The bundle name fileImageOfType loads ("web_pdf.png"); empty for an
    // index outside the three.
    static QString fileImageNameOfType(int index, const QString &info);

    static QString folderSectionName();
    static QString fileSectionName();
    static QString signInString();
    static QString signOutString();
    static QString userNameString();
    static QString passwordString();
    static QString authenticationFaildAlertTitle();
    static QString authenticationFaildAlertMessage();
    // The message of a failure that was no refused sign-in (network, server).
    static QString serviceFaildAlertMessage();
    // The message of a sign-in the service no longer honours (withdrawn).
    static QString signInRefusedAlertMessage();
    // authenticationFaildAlertMessage for HTTP status 401 and 403,
    // serviceFaildAlertMessage for anything else.
    static QString alertMessageForStatus(long long status);
    static QString okString();
    static QString requiredString();

    // The service's title; a null string for an index outside the three.
    static QString titleAtStrageIndex(int index);
    // The service's icon; a null image for an index outside the three.
    static UIImage imageAtStrageIndex(int index);
    // "Evernote.png", "GoogleDocs.png", "Dropbox.png"; empty otherwise.
    static QString imageNameAtStrageIndex(int index);

    // The bundle image of that name, or "web_none.png" when it cannot be loaded.
    static UIImage bundleImage(const QString &name);

private:
    static QString CCU_ImageWithExtentsion(const QString &extension);
    static QString CCU_ImageWithGDocsDockKind(const QString &kind);
    static bool CCU_IsImageExtention(const QString &extension);
};

} // namespace tw
