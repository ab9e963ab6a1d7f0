// The main window's picture commands: rotate, mirror, grey, save and properties.
#include "app/main_window.h"

void TForm1::MenuEditRotateRightClick() { }

void TForm1::MenuEditFlipHorizontalClick() { }

void TForm1::MenuEditGrayscaleClick() { }

void TForm1::MenuFileSaveClick() { }

void TForm1::MenuFilePropertiesClick() { }
