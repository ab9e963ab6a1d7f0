// Time stamps of a launch's steps. The viewer marks each step on the way to its first frame; a
// mark does nothing unless an observer is set, which only the launch benchmark does
// (bench/launch_trace.cpp): the program itself reads no setting for it.
#pragma once

// Called with each step's name ("main", "application", ..., "first frame"), on the window's
// thread.
using LaunchObserver = void (*)(const char* step);

// Sets the observer of every later mark; before the launch starts (a plain variable, no lock).
void setLaunchObserver(LaunchObserver observer);

void markLaunch(const char* step);

// Called as the window's first expose is handled: once it is (the first frame painted and handed
// to the display), marks "first frame".
void markFirstFrameAfterExpose();
