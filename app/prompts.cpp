// Qt's message box and file dialogs behind the Prompts seam, and the prompts of a closing window.
#include "app/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QSettings>

#include "app/design.h"
#include "app/message_box.h"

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
    MessageBox box(QMessageBox::NoIcon, kMessageTitle, text, QMessageBox::Ok, m_parent);
    // The text is shown as it is: a file name holding "<b>" or "&lt;" is not markup.
    box.setTextFormat(Qt::PlainText);
    // Qt sizes a box to its text; a short one ("✓ Сохранено") would leave the window manager
    // room for only a letter or two of the title. The buttons' row spans the box.
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        buttons->setMinimumWidth(titleBarWidth(kMessageTitle));
    box.exec();
}

namespace {

// Qt's file dialogs read what they remember (folders visited, view, sidebar) from the user's
// settings file of the organisation "QtProject" (~/.config/QtProject.conf) when they open, and
// write it there when they close. The viewer writes no file besides its log and the pictures
// saved, and its dialogs start where they are told: that file is looked for in /dev/null, which
// is no folder, so nothing is read and every write fails quietly. What a dialog remembers lasts
// while it is open.
void keepFileDialogStateInMemory()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

std::optional<QString> runFileDialog(
    QWidget* parent, const FileDialogSettings& settings, QFileDialog::AcceptMode mode)
{
    keepFileDialogStateInMemory();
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

namespace {

// Counts one prompt under way for its lifetime.
class OpenPrompt {
public:
    explicit OpenPrompt(int& open)
        : m_open(open)
    {
        ++m_open;
    }
    ~OpenPrompt() { --m_open; }
    OpenPrompt(const OpenPrompt&) = delete;
    OpenPrompt& operator=(const OpenPrompt&) = delete;

private:
    int& m_open;
};

} // namespace

void WindowPrompts::showMessage(const QString& text)
{
    if (m_silenced)
        return;
    const OpenPrompt open(m_open);
    m_inner->showMessage(text);
}

std::optional<QString> WindowPrompts::chooseOpenPath(const FileDialogSettings& dialog)
{
    if (m_silenced)
        return std::nullopt;
    const OpenPrompt open(m_open);
    return m_inner->chooseOpenPath(dialog);
}

std::optional<QString> WindowPrompts::chooseSavePath(const FileDialogSettings& dialog)
{
    if (m_silenced)
        return std::nullopt;
    const OpenPrompt open(m_open);
    return m_inner->chooseSavePath(dialog);
}
