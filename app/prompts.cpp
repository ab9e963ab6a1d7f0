// Qt's message box and file dialogs behind the Prompts seam.
#include "app/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

void QtPrompts::showMessage(const QString& text)
{
    QMessageBox box(
        QMessageBox::NoIcon, QStringLiteral("Лумикадр"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

namespace {

std::optional<QString> runFileDialog(
    QWidget* parent, const FileDialogSettings& settings, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, settings.Title, settings.InitialDir, settings.Filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(
        mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt's own dialog, so that the behaviour does not depend on the desktop's portal.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtPrompts::chooseOpenPath(const FileDialogSettings& dialog)
{
    return runFileDialog(m_parent, dialog, QFileDialog::AcceptOpen);
}

std::optional<QString> QtPrompts::chooseSavePath(const FileDialogSettings& dialog)
{
    return runFileDialog(m_parent, dialog, QFileDialog::AcceptSave);
}
