#pragma once
// Choosing files on the machine: Qt's own file dialog in a window of its own
// over the application's window (a canvas shown through a graphics view
// cannot hold a native one). It never blocks: the caller returns at once,
// chosen gets the files picked (nothing when the person cancels), and the
// dialog deletes itself when it closes.
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace tw {

class View;

// The desktop window that shows a view: its own window, or the window of
// the graphics view that shows its canvas.
QWidget *desktopWindowOf(View *view);

// Opens the dialog on directory for several existing files matching filter
// ("Pictures (*.jpg *.png)"; empty for all files).
QPointer<QFileDialog> chooseFiles(View *over, const QString &title, const QString &directory, const QString &filter,
                                  std::function<void(const QStringList &)> chosen, std::function<void()> cancelled = {});

} // namespace tw
