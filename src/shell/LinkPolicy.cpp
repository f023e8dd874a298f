/*
 * Picks a LinkAction by testing the fully encoded address against prefixes, where the first
 * matching rule decides.
 */
#include "shell/LinkPolicy.h"

namespace tw {

bool hasPrefixIgnoringCase(const QString &text, const QString &prefix)
{
    return text.size() >= prefix.size() && text.startsWith(prefix, Qt::CaseInsensitive);
}

LinkAction informationLinkAction(const QUrl &url)
{
    return hasPrefixIgnoringCase(url.toString(QUrl::FullyEncoded), kStoreAddressPrefix) ? LinkAction::OpenOutside
                                                                                        : LinkAction::Load;
}

LinkAction helpLinkAction(const QUrl &url, const QString &manualAddress, bool onManual)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (onManual) {
        // An empty prefix matches every address, so without the isEmpty() test an unset manual
        // address would make each link load. This rule precedes the plain-HTTP one, so the
        // manual's own links load whatever their scheme.
        if (!manualAddress.isEmpty() && hasPrefixIgnoringCase(address, manualAddress))
            return LinkAction::Load;
    } else if (hasPrefixIgnoringCase(address, kStoreAddressPrefix)) {
        return LinkAction::OpenOutsideAndLoad;
    }
    // Other schemes, https included, load in the screen.
    if (!hasPrefixIgnoringCase(address, QStringLiteral("http://")))
        return LinkAction::Load;
    return onManual ? LinkAction::OpenOutside : LinkAction::OpenOutsideAndLoad;
}

} // namespace tw
