#pragma once
// Which links of the information page, the help page and the manual open
// inside their screen and which go to the desktop's browser. Prefixes are
// compared without regard to letter case; an address shorter than a prefix
// does not match it.
#include <QString>
#include <QUrl>

namespace tw {

// Where the application store's pages begin: such links leave the application.
inline const QString kStoreAddressPrefix = QStringLiteral("https://flathub.org/apps/");

enum class LinkAction {
    Load, // loads in the screen
    OpenOutside, // handed to the desktop, not loaded
    OpenOutsideAndLoad, // handed to the desktop and loaded as well
};

bool hasPrefixIgnoringCase(const QString &text, const QString &prefix);

// The information page: store links leave, everything else loads in the page.
LinkAction informationLinkAction(const QUrl &url);

// The help page and the manual. manualAddress: where the manual is
// downloaded from (its links load); onManual: the screen is the manual,
// which never follows another plain-HTTP link itself.
LinkAction helpLinkAction(const QUrl &url, const QString &manualAddress, bool onManual);

} // namespace tw
