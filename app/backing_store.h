// The window's backing store made and written before the first frame needs it.
#pragma once

class QWidget;

// Gives the backing store of `window` (a shown top-level widget) its window's size and writes
// each of its pages once, with the window's background colour. The window's first paint, which
// covers the whole window, then writes into memory already mapped: done while the startup picture
// is still being decoded on another core, the page faults of the first frame (some 2,000 for a
// maximised window) are taken while the window would otherwise wait. Nothing is shown by it.
void prepareBackingStore(QWidget& window);
