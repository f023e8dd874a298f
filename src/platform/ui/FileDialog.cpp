#include "platform/ui/FileDialog.h"

#include "platform/ui/View.h"

#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

namespace tw {

QWidget *desktopWindowOf(View *view)
{
    QWidget *window = view ? view->window() : nullptr;
    while (window && window->graphicsProxyWidget() && window->graphicsProxyWidget()->scene() &&
           !window->graphicsProxyWidget()->scene()->views().isEmpty())
        window = window->graphicsProxyWidget()->scene()->views().first()->window();
    return window;
}

QPointer<QFileDialog> chooseFiles(View *over, const QString &title, const QString &directory, const QString &filter,
                                  std::function<void(const QStringList &)> chosen, std::function<void()> cancelled)
{
    auto *dialog = new QFileDialog(desktopWindowOf(over), title, directory, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, std::move(chosen));
    if (cancelled)
        QObject::connect(dialog, &QFileDialog::rejected, dialog, std::move(cancelled));
    dialog->open();
    return dialog;
}

} // namespace tw
