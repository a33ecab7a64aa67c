#pragma once

// The ORB client's front door, once per process, after the tool has
// started Windows Sockets: applies the command line's environment
// switches again (taking them out of argv), opens the process log under
// the program's file name (verbose when Vy_logger_key names a logger key,
// which is kept for later calls), and builds the administration with the
// broker's implementation. 0, or -1 when the administration cannot start
// (its messages on the current handler), leaving the initialised flag as
// it was. Called again, it keeps the first logger key, the administration
// and its broker entry.
int ORB_init(int &argc, char **argv);
// Takes the administration down (implementations, connections, handles);
// proxies still held stay valid and a proxy let go later does not bring a
// new administration to life.
void ORB_close();
// 1 from a successful ORB_init to ORB_close.
int ORB_initialized();
// The logger key found by ORB_init, or null.
char const *ORB_loggerKey();
