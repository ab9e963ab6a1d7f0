// The seam for everything modal: message boxes and the open and save dialogs. The window gets
// the Qt implementation; tests install a recorder that answers from a script.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

// What a file dialog is set up with: its title, its filter in Qt's form
// ("Изображения (*.bmp *.jpg);;Все (*)") and the folder it starts in.
struct FileDialogSettings {
    QString Title;
    QString Filter;
    QString InitialDir;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // A modal box with one text and an OK button; returns when the user has closed it. The text
    // is plain text, never markup.
    virtual void showMessage(const QString& text) = 0;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> chooseOpenPath(const FileDialogSettings& dialog) = 0;
    // The chosen file, or nothing when the user cancelled. Choosing an existing file asks the
    // user to confirm replacing it; declining counts as cancelling.
    virtual std::optional<QString> chooseSavePath(const FileDialogSettings& dialog) = 0;
};

class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const QString& text) override;
    std::optional<QString> chooseOpenPath(const FileDialogSettings& dialog) override;
    std::optional<QString> chooseSavePath(const FileDialogSettings& dialog) override;

private:
    QWidget* m_parent;
};

// Hands every call on to the prompts it owns and knows while one is under way (a message box or
// a dialog open): the window's timed steps wait for the user to close it. While silenced (the
// window is closing) nothing opens: a message is dropped and a dialog counts as cancelled.
class WindowPrompts final : public Prompts {
public:
    explicit WindowPrompts(std::unique_ptr<Prompts> inner)
        : m_inner(std::move(inner))
    {
    }
    Prompts& inner() { return *m_inner; }
    bool isOpen() const { return m_open > 0; }
    void setSilenced(bool silenced) { m_silenced = silenced; }
    void showMessage(const QString& text) override;
    std::optional<QString> chooseOpenPath(const FileDialogSettings& dialog) override;
    std::optional<QString> chooseSavePath(const FileDialogSettings& dialog) override;

private:
    std::unique_ptr<Prompts> m_inner;
    int m_open = 0; // prompts under way, nested ones counted
    bool m_silenced = false;
};
