#pragma once
// The memo store: notes and folders of notes in a tree of directories under
// Library/Preferences, one "index.xml" a folder holding the display order
// and titles ({"File List": [{"Title", "File Name", "isDir"}], "Next File
// Name", "Next Dir Name"}). Notes are "F%07d.txt" files in UTF-16 with a
// byte-order mark; sub-folders are "D%07d" directories. Numbers only grow.
//
// Every change writes the note and the index through atomically and answers
// whether it did; a change that could not be written leaves both the disk
// and the loaded index as they were. A text longer than a note file can
// hold (kMaxNoteLength) is not written: body() could not read it back. Only entry names of the two forms are
// ever read or deleted: a damaged index cannot reach outside its folder.
// Used on one thread at a time.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tw {

class TWFileManager {
public:
    TWFileManager();

    // Makes the folder current and loads its index; a folder without a
    // readable index gets a fresh one whose counters start past the highest
    // note and folder numbers already there.
    void setPath(const QString &path);
    // Writes an empty index (counters past what the current folder holds) to the path.
    bool makeIndex(const QString &indexPath);

    QVariantList files() const;
    unsigned count() const { return unsigned(files().size()); }
    // Empty when out of range or missing.
    QString title(unsigned i) const;
    QString fileName(unsigned i) const;
    // Null when out of range or when the entry's name is not a note or folder name.
    QString path(unsigned i) const;
    // The note's text, its encoding detected (a byte-order mark, else UTF-16
    // without one, UTF-8, Latin-1); empty when it cannot be read.
    QString body(unsigned i) const;
    bool isDir(unsigned i) const;

    bool saveFile(const QString &title, const QString &text);
    bool overWrite(const QString &title, const QString &text, unsigned i);
    bool deleteFile(unsigned i);
    bool addFolder(const QString &title);
    bool moveFrom(unsigned from, unsigned to);

    const QString &currentPath() const { return m_currentPath; }
    void setCurrentPath(const QString &v) { m_currentPath = v; }
    const QString &documentDirectory() const { return m_documentDirectory; }
    void setDocumentDirectory(const QString &v) { m_documentDirectory = v; }

    // "F0000012.txt" for a note, "D0000003" for a folder.
    static bool isEntryName(const QString &name, bool dir);
    // The largest note file read; the longest text it holds (UTF-16 code
    // units after the byte-order mark).
    static constexpr qint64 kMaxNoteBytes = 64 << 20;
    static constexpr qsizetype kMaxNoteLength = (kMaxNoteBytes - 2) / 2;

private:
    QVariantMap entry(unsigned i) const;
    QString indexPath() const;
    // Writes the index; on success it becomes the loaded one.
    bool commit(const QVariantMap &index);
    QVariantMap freshIndex() const;

    QString m_documentDirectory;
    QString m_currentPath;
    QVariantMap m_index;
};

// The text as UTF-16 with a byte-order mark, and back with detection.
QByteArray encodeNote(const QString &text);
QString decodeNote(const QByteArray &bytes);

} // namespace tw
