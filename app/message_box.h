// Qt's message box, made to show a plain text whole however long its unbroken runs are (a path
// or file name of hundreds of characters), and to stay within the screen.
#pragma once

#include <QMessageBox>

// Qt's own box breaks lines only between words and cuts a longer word at its edge. This one, when
// its text has such a word, shows the text in a view that breaks that word between any two
// characters; text() stays the text given, and a copy of the shown text gives its characters.
class MessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void wrapLongWords();
    void fitScreen();
};
