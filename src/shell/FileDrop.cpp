#include "shell/FileDrop.h"

#include "shell/RootViewController.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace tw {

namespace {

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    return files;
}

// Watches the whole application, so that a drag over a view that takes
// drops of its own (a web view, a text field) is the window's too: neither a
// file nor a web address dropped on the file viewer's page may replace the
// document it shows.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget *window, RootViewController *home) : QObject(window), m_window(window), m_home(home) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) || !inWindow(watched))
            return false;
        auto *drag = static_cast<QDropEvent *>(event);
        const QStringList files = localFiles(drag->mimeData());
        if (files.isEmpty() || !m_home) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        if (type == QEvent::Drop)
            m_home->handOffFiles(files);
        return true;
    }

private:
    bool inWindow(QObject *watched) const
    {
        auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        return widget && m_window && (widget == m_window || m_window->isAncestorOf(widget));
    }

    QPointer<QWidget> m_window;
    QPointer<RootViewController> m_home;
};

} // namespace

void acceptFileDrops(QWidget *window, RootViewController *home)
{
    window->setAcceptDrops(true);
    qApp->installEventFilter(new FileDropFilter(window, home));
}

} // namespace tw
