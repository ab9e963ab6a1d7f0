// Entry point: the viewer's run.
#include "app/viewer_main.h"

int main(int argc, char* argv[])
{
    return runViewer(argc, argv);
}
