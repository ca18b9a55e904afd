#pragma once
// Asked by each program before it creates its QApplication: can a window be
// shown here? Qt's platform plugin ends the process with an abort when it
// finds no display, and its message does not tell a user on a server what to
// do, so the programs ask first and end with a plain line instead.
#include <string>

// The exit code of a program that needs a display and has none.
constexpr int kExitNoDisplay = 1;

// Empty when Qt can open its windows: a display that opens, a Wayland
// display, or a platform plugin that needs no display (QT_QPA_PLATFORM or
// "-platform", e.g. offscreen). Otherwise one line (no line end) that names
// the program (argv[0]), says that it needs a display and how to run it
// under Xvfb. Only the X11 display is opened to find out; a Wayland display
// and every other plugin are left for Qt to judge.
std::string DisplayProblem(int argc, char** argv);
