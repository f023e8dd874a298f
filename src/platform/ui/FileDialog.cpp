#include "platform/ui/FileDialog.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

namespace tw {

QWidget *desktopWindowOf(View *view)
{
    QWidget *window = view ? view->window() : nullptr;
    // A view on no screen (a picker that shows nothing of its own): the
    // window a person sees, which takes the keys back when the dialog goes.
    if ((!window || !window->isVisible()) && Window::keyWindow())
        window = Window::keyWindow()->window();
    while (window && window->graphicsProxyWidget() && window->graphicsProxyWidget()->scene() &&
           !window->graphicsProxyWidget()->scene()->views().isEmpty())
        window = window->graphicsProxyWidget()->scene()->views().first()->window();
    return window;
}

QPointer<QFileDialog> chooseFiles(View *over, const QString &title, const QString &directory, const QString &filter,
                                  std::function<void(const QStringList &)> chosen, std::function<void()> cancelled)
{
    QWidget *window = desktopWindowOf(over);
    auto *dialog = new QFileDialog(window, title, directory, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, std::move(chosen));
    if (cancelled)
        QObject::connect(dialog, &QFileDialog::rejected, dialog, std::move(cancelled));
    // The window takes the keys back, as a window manager would give them.
    if (window)
        QObject::connect(dialog, &QDialog::finished, window, [window] { window->activateWindow(); });
    dialog->open();
    return dialog;
}

} // namespace tw
