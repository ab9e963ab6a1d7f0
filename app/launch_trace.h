// Time stamps of a launch's steps, for the launch benchmark: with LUMIKADR_LAUNCH_TRACE set in the
// environment, each step writes "lumikadr-launch <ms> <step> (<usage>)" to standard error, <ms>
// being the monotonic clock (CLOCK_MONOTONIC, as Python's time.monotonic) in milliseconds, so
// that the program that launched it can subtract its own start, and <usage> the processor time
// and page faults of the main thread and of the whole process so far (zero where the system
// does not say). Set to "quit", the program
// also quits once its first frame is painted. Unset, a mark costs one test and writes nothing.
#pragma once

void markLaunch(const char* step);

// Called as the window's first expose is handled: once it is (the first frame painted and handed
// to the display), marks "first frame" and quits when asked to.
void markFirstFrameAfterExpose();
