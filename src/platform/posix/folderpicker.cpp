/*
 * Runs a modal Qt dialog and returns the chosen folder as UTF-16, or nothing when the user cancels
 * or the selection is empty.
 */
#include "folderpicker.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>

namespace kelvra::platform {

std::optional<std::u16string> QtFolderPicker::pickFolder(const std::u16string &title,
                                                        const std::u16string &initialFolder) {
    QFileDialog dialog(nullptr, QString::fromStdU16String(title));
    dialog.setDirectory(QString::fromStdU16String(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // With Qt's own dialog, the widget's window is the one shown, so the transient parent set
    // below applies to it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.winId(); // creates the native window so that it can be tied to the launcher's
    // Null when no window of the application has focus; the dialog then has no transient parent.
    if (QWindow *owner = QGuiApplication::focusWindow())
        dialog.windowHandle()->setTransientParent(owner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdU16String();
}

} // namespace kelvra::platform
