#include "shell/FileDrop.h"

#include "shell/RootViewController.h"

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

class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget *window, RootViewController *home) : QObject(window), m_home(home) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (localFiles(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = localFiles(drop->mimeData());
            if (files.isEmpty() || !m_home)
                return false;
            drop->acceptProposedAction();
            m_home->handOffFiles(files);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QPointer<RootViewController> m_home;
};

} // namespace

void acceptFileDrops(QWidget *window, RootViewController *home)
{
    window->setAcceptDrops(true);
    window->installEventFilter(new FileDropFilter(window, home));
}

} // namespace tw
