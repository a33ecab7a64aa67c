#pragma once

// Message numbers of the client layer: module * 1000 + index within the
// module. Their texts come from the modules' message files.

// Module 112: client-side model logic.
enum ClientModelMessageId {
    // qualified names: a chain from the server that never reaches an
    // outermost item; the argument is the first item's text
    CLM_MSG_QUALIFIER_LOOP = 112270,
    CLM_MSG_QUALIFIER_TOO_DEEP = 112271,  // the item's text, the limit
    // role activation
    CLM_MSG_ROLE = 112049,                 // the role (a text, never raised)
    CLM_MSG_CANNOT_ACTIVATE = 112116,      // role text, user, security level
    CLM_MSG_CANNOT_DEACTIVATE = 112130,    // role text, user, security level
    CLM_MSG_CANNOT_REREAD_ROLES = 112157,  // the user-role link
};

// Module 115: client context.
enum ClientContextMessageId {
    CC_MSG_SETUP = 115001,                 // the context could not be set up
    CC_MSG_BAD_LEVEL_PATH = 115002,        // the text
    CC_MSG_WRONG_CLASS = 115003,           // object text, level name
    CC_MSG_PATH_EMPTY = 115004,
    CC_MSG_PATH_FULL = 115005,             // the name that was to be added
    CC_MSG_PATH_FULL_OBJECT = 115006,      // the object's text
    CC_MSG_NO_CURRENT_LEVEL = 115007,
    CC_MSG_NO_LEVEL = 115009,              // level name
    CC_MSG_NO_PROJECT = 115011,            // project, corporate
    CC_MSG_BAD_CONFIG_VERSION = 115012,    // the whole name
    CC_MSG_NO_CONFIG_VERSION = 115013,     // configuration, version, project
    CC_MSG_BAD_PHASE_VERSION = 115014,     // the whole name
    CC_MSG_NO_PHASE_VERSION = 115015,      // name, type, configuration, version
    CC_MSG_BAD_SYSTEM_VERSION = 115016,    // the whole name
    CC_MSG_NO_SYSTEM_VERSION = 115017,     // name, type, phase type, phase, version
    CC_MSG_BAD_FILE_VERSION = 115018,      // the whole name
    CC_MSG_NO_FILE_VERSION = 115019,       // name, type, system type, system, version
    CC_MSG_NO_CUSTOM_FILE = 115020,        // name, type
    CC_MSG_BAD_CUSTOM_LOCATION = 115021,   // location, name, type
    CC_MSG_CANNOT_READ_CUSTOM = 115022,    // name, type
    CC_MSG_CANNOT_SET = 115023,            // variable name
    CC_MSG_NO_CORPORATE = 115024,          // corporate name
    CC_MSG_NO_ROLES = 115025,
    CC_MSG_LEVEL_CHAIN = 115026,           // security level: its parents loop or run too deep
};
