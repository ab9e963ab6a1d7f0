// Opening a picture dropped onto the window.
#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/main_window.h"

void TForm1::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void TForm1::dropEvent(QDropEvent* event) { event->ignore(); }
