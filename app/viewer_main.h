// The viewer's whole run: the application, the main window for the command line, the event loop.
#pragma once

// What main() does; the status to exit with.
int runViewer(int argc, char* argv[]);
