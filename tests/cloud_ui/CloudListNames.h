#pragma once
// The names a cloud list shows, for the tests of the cloud lists.
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "dropbox/DBMetadata.h"

#include <QStringList>

namespace tw::test {

inline QStringList names(const std::vector<DBMetadata> &list)
{
    QStringList result;
    for (const DBMetadata &entry : list)
        result << entry.filename();
    return result;
}

inline QStringList titles(const GoogleDocsContentsTableViewController::EntryList &entries)
{
    QStringList result;
    for (const auto &entry : entries)
        result << GoogleDocsContentsTableViewController::entryTitle(*entry);
    return result;
}

} // namespace tw::test
