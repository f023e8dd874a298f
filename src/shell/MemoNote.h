#pragma once
// The note open in the memo editor and the rule that stores it.
//
// A stored note is tracked by its folder's store and its "File Name", never
// by a row number alone: rows before it may be deleted or moved while it is
// open, and another list of the same folder may have changed the index on
// disk. So before each save the store reads its index again and the note's
// row is looked up by name; a note whose name has gone is stored anew.
// After the first save of a new note the editor holds the stored note, so
// saving again rewrites the same file instead of adding a second note.
// Main thread only, like the store.
#include "stores/TWFileManager.h"

#include <QString>
#include <memory>
#include <optional>

namespace tw {

class MemoNote {
public:
    std::shared_ptr<TWFileManager> fileManager() const { return m_store; }
    // The store the next save writes through (a new note keeps no file name).
    void setFileManager(std::shared_ptr<TWFileManager> store) { m_store = std::move(store); }

    // A new note in store (null: the save rule's caller gives one later).
    void openNew(std::shared_ptr<TWFileManager> store);
    // The entry at row of store.
    void openStored(std::shared_ptr<TWFileManager> store, unsigned row);

    bool newMemo() const { return m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }
    // The open note's row in its store as the store's loaded index has it;
    // none for a new note or a name no longer listed.
    std::optional<unsigned> index() const;
    // Whether the entry at row of store is the open note, or a folder that
    // holds it (at any depth).
    bool isOpenNoteOrHolds(const TWFileManager &store, unsigned row) const;

    // What the editor last loaded or saved.
    const QString &titleString() const { return m_title; }
    const QString &memoString() const { return m_memo; }
    void load(const QString &title, const QString &memo);

    // The save rule: nothing when the title is empty or nothing changed;
    // else the note is written, anew or over its own file. Either way the
    // two strings become what is shown. Answers whether a file was written.
    bool save(const QString &title, const QString &memo);

private:
    std::shared_ptr<TWFileManager> m_store;
    QString m_fileName;
    QString m_title = QStringLiteral("");
    QString m_memo = QStringLiteral("");
};

} // namespace tw
