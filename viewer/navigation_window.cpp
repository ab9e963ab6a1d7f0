// The main window's stepping through the folder with the Left and Right keys (the keys of full
// screen and the slideshow come first: viewer/modes_window.cpp).
#include <QKeyEvent>

#include "app/design.h"
#include "app/main_window.h"

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (modeKeyPress(*event))
        return;
    QMainWindow::keyPressEvent(event);
    // Modifiers do not matter: Ctrl+Right steps like Right.
    const bool left = event->key() == Qt::Key_Left;
    if (!left && event->key() != Qt::Key_Right)
        return;
    // A held key steps once per repeat while the pictures open as fast as it repeats; the
    // repeats that came while a step was under way are dropped, so the stepping ends when the
    // key is let go.
    if (!m_keyRepeats.takes(event->timestamp(), event->isAutoRepeat(), m_clock.elapsed()))
        return;
    runHandler([this, left] { NavigateImage(!left); });
    m_keyRepeats.stepEnded(m_clock.elapsed());
}

void TForm1::NavigateImage(bool forward)
{
    if (!FileList || FileList->isEmpty() || CurrentIndex == -1)
        return;
    const qsizetype next = qsizetype(CurrentIndex) + (forward ? 1 : -1);
    if (next < 0 || next >= FileList->size()) {
        m_prompts->showMessage(kEndOfListMessage);
        return;
    }
    m_travel = forward ? 1 : -1;
    m_stepping = true;
    const struct EndStep {
        bool& stepping;
        ~EndStep() { stepping = false; }
    } endStep { m_stepping };
    LoadImageFromFile(FileList->at(next));
}
