// Qt's message box and file dialogs behind the Prompts seam, and the prompts of a closing window.
#include "app/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>

#include "app/design.h"

namespace {

// The width a window needs for the window manager to show `title` whole: the title in the
// title-bar font and room for the frame's icon and buttons, eight lines high.
int titleBarWidth(const QString& title)
{
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

} // namespace

void QtPrompts::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kMessageTitle, text, QMessageBox::Ok, m_parent);
    // The text is shown as it is: a file name holding "<b>" or "&lt;" is not markup.
    box.setTextFormat(Qt::PlainText);
    // Qt sizes a box to its text; a short one ("✓ Сохранено") would leave the window manager
    // room for only a letter or two of the title. The buttons' row spans the box.
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        buttons->setMinimumWidth(titleBarWidth(kMessageTitle));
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

void PromptsUntilClose::showMessage(const QString& text)
{
    if (!m_silenced)
        m_prompts->showMessage(text);
}

std::optional<QString> PromptsUntilClose::chooseOpenPath(const FileDialogSettings& dialog)
{
    return m_silenced ? std::nullopt : m_prompts->chooseOpenPath(dialog);
}

std::optional<QString> PromptsUntilClose::chooseSavePath(const FileDialogSettings& dialog)
{
    return m_silenced ? std::nullopt : m_prompts->chooseSavePath(dialog);
}
