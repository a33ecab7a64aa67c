#pragma once

class Config_proxy;
class Project_proxy;
class String;

// The client halves of renaming a configuration or a project: the
// repository's rename, then the client context read again by identity and
// the default directories that carry the old name moved to the new one.
// 0 on success; -1 with the messages on the current handler, the last one
// 112266 (the object's text, the new name) unless the server's own call
// failed. A rename the server accepted is never undone: after it, -1 says
// that the context or some directory still carries the old name.
//
// The context is re-set first; when that fails the directories are still
// moved (they follow the repository, not the context) and the answer is -1.
// A name, old or new, that would pick a level's own directory or one
// outside it (the level directories' rule: empty, ".", a separator or "..")
// is refused before anything is sent.
int renameConfig(Config_proxy &self, String const &newName);
// Runs as Project_proxy::name(String const &) from the Project hook.
int renameProject(Project_proxy &self, String const &newName);


// The default places' rule for one path component (empty, ".", a
// separator or ".." refused), and a NUL inside the name too: the place
// built from its text would end at the NUL. 0, or -1 after ERROR 112280
// (the name, the object's text).
int checkNameComponent(String const &name, String const &objectText);
