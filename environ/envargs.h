#pragma once

// Command-line words that name suite variables. They live with the
// environment because the tool is not their only user: ORB start-up
// applies the switches again to the vector the tool has compacted, and
// role-variable names are checked with isShellName.

// The environment switches of a command line, taken out before the options
// are parsed: "-Vy_name=value" sets Vy_name to the value, "+Vy_name" to "1",
// "-Vy_name" to "0", each with mode PW through the environment singleton
// (so the first switch composes the environment). The scan stops at "--",
// which stays; every other argument stays in its order, argc counts them.
// A name holding anything but letters, digits and "_" is refused: the
// switch is taken out, nothing is set, and ERROR 11042 ("<switch>: bad
// command line.") is raised on the current handler with the whole switch,
// so that a tool ends with its messages instead of printing something a
// shell would misread. Always 0.
int applyEnvironmentArguments(int &argc, char **argv);

// 1 when the text is a name a shell takes: letters, digits and "_" only,
// not starting with a digit, not empty.
int isShellName(char const *name);
