#pragma once

#include <functional>

class AppDelegate;
class QApplication;

// The program's run from an existing application object: hands the command line's files to a
// program already running (and returns 0 at once), or becomes the running one: makes the
// AppDelegate, lets `plugIn` install the project window (AppDelegate::windowHooks), listens for
// later launches, runs the launch and the event loop. Returns the loop's exit code.
int runApplication(QApplication& application, const std::function<void(AppDelegate& delegate)>& plugIn);
