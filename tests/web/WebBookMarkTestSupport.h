#pragma once
// Shared by the bookmark tests: stored nodes in their property-list form, and
// a fixture that starts each test with no trees, no restriction and a fresh
// live model.
#include "platform/core/UserDefaults.h"
#include "web/WebBookMarkManager.h"

#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace tw::test {

inline QVariantMap folderMap(const QString &name, const QVariantList &children)
{
    return {{"Kind", 1}, {"Name", name}, {"Object", children}};
}

inline QVariantMap bookmarkMap(const QString &name, const QString &url) { return {{"Kind", 2}, {"Name", name}, {"Object", url}}; }

inline QVariantMap savedFileMap(const QString &name, const QString &fileName, const QString &savedName)
{
    return {{"Kind", 4}, {"Name", name}, {"Object", QVariantMap{{"File Name", fileName}, {"Saved Name", savedName}}}};
}

inline QByteArray settingsFileText()
{
    QFile file(UserDefaults::standard().path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stores the trees (an invalid value removes one) and makes the live models read them.
inline void storeTrees(const QVariant &bookmarks, const QVariant &fileLists)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(bookmarks, "Bookmarks");
    defaults.setObject(fileLists, "File Lists");
    defaults.synchronize();
    WebBookMarkTree::bookmarks().reload();
    WebBookMarkTree::fileLists().reload();
}

class BookMarkStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults &defaults = UserDefaults::standard();
        for (const char *key : {"Passcode", "Restriction Documents", "Web High Resolution", "Web Page", "Web Page URL"})
            defaults.removeObjectForKey(key);
        storeTrees({}, {});
    }
};

} // namespace tw::test
