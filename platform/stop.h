// A stop, for a program that writes many files at once on several threads (texbatch): a fatal
// signal does not end the process where it lands, with other threads still creating files, but
// asks for a stop. The program starts no new work, and once its threads are done it ends by the
// signal as it would have ended without the handler. Whichever thread the signal lands on, no
// temporary file is left, and every target holds its old bytes or its new ones: on Linux every
// writeFile checks the stop before it creates its temporary file and again before it puts the
// file in place (platform/files.h: FileFault::stopped); on Windows the console control handler
// deletes the temporary files of the writes under way itself.
//
// Linux: SIGINT, SIGQUIT, SIGTERM and SIGHUP become a stop; a second one ends the process at
// once. SIGPIPE is ignored, so that a closed pipe fails the write instead of killing a thread
// mid-write; the program asks for a stop itself when its report cannot be written, and then
// ends as SIGPIPE would (status 141 in a shell). Windows: Ctrl-C, Ctrl-Break and closing the
// console are the console control handler's, which marks every temporary file for deletion.
// Programs that never call stopOnSignals (texout, texin) keep the immediate cleanup and death.
#pragma once

namespace platform {

// From main, before any other thread starts.
void stopOnSignals();

// In each worker thread, first: the stop's signals are taken by the main thread.
void holdStopSignals();

bool stopRequested();

// A stop the program asks for itself: its report cannot be written (the reader went away).
void requestStopForClosedOutput();

// Once the threads are done, after a stop: ends the process as the signal that came would have
// (a closed report: as SIGPIPE on Linux, status 1 on Windows).
[[noreturn]] void endByStop();

}  // namespace platform
