// Start-up: creating the main window and handing it the picture named on the command line.
#pragma once

#include <QStringList>

#include <memory>

#include "app/main_window.h"
#include "picture/picture_cache.h"

// Creates the main window for the process `arguments` (the first is the program) and sets the
// startup file: the first argument with its enclosing quotes removed but not trimmed, which
// replaces what the window's create handler stored when it is not empty. `pictures` holds what
// was decoded before the window existed.
std::unique_ptr<TForm1> createMainWindow(const QStringList& arguments,
    std::unique_ptr<Prompts> prompts, const RegionalSettings& regional,
    std::unique_ptr<PictureCache> pictures = nullptr);
