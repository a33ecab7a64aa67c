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
    // property sets
    CLM_MSG_NO_PROPERTY_OBJECT = 112250,
    CLM_MSG_NOT_EDITING = 112251,
    CLM_MSG_CANNOT_EDIT_PROPERTIES = 112136,  // the object's text
    CLM_MSG_CANNOT_READ_PROPERTIES = 112143,  // the object's text
    CLM_MSG_CANNOT_SAVE_PROPERTIES = 112155,  // the object's text
    // the comments of the freezes the client does on its own behalf
    // (texts only, never raised)
    CLM_MSG_COPY_COMMENT = 112108,
    CLM_MSG_DERIVE_COMMENT = 112110,
    // the configuration, phase and system versions' operations
    CLM_MSG_CANNOT_DERIVE_IN = 112132,     // the version concerned, this version
    CLM_MSG_CANNOT_DERIVE = 112133,        // version
    CLM_MSG_CANNOT_DESELECT = 112134,      // version, this version
    CLM_MSG_CANNOT_REMOVE = 112148,        // version, this version
    CLM_MSG_CANNOT_SELECT = 112156,        // version, this version
    // external file versions (112127 and 112140 for the versions above too)
    CLM_MSG_CANNOT_COPY = 112127,          // source, version
    CLM_MSG_CANNOT_DESTROY = 112135,       // version
    CLM_MSG_CANNOT_REFRESH = 112137,       // version
    CLM_MSG_CANNOT_FREEZE = 112140,        // version
    CLM_MSG_CANNOT_UNFREEZE = 112159,      // version
    CLM_MSG_NOT_WORKING = 112168,          // version
    CLM_MSG_NOT_FROZEN = 112169,           // version
    CLM_MSG_NOT_EXTERNAL = 112191,         // other version, version
    CLM_MSG_NO_CONTEXT_CONFIG = 112192,
    CLM_MSG_NO_DIRECTORY = 112193,         // object
    CLM_MSG_CANNOT_DOWNLOAD = 112210,      // version
    CLM_MSG_NONE_SELECTED = 112254,        // System (or Phase), context
    CLM_MSG_FILE_IN_USE = 112264,
    CLM_MSG_CANNOT_UPLOAD = 112267,        // version
    CLM_MSG_NO_WORKING_FILE = 112272,      // version
    CLM_MSG_WORKING_FILE_KEPT = 112281,    // the working file, the copy
    // level directories
    CLM_MSG_NO_CONTEXT_PHASE = 112194,
    CLM_MSG_NO_CONTEXT_SYSTEM = 112195,
    CLM_MSG_UNSAFE_PLACE = 112280,         // the name or value, the object
    // renaming of configurations, projects and item references
    CLM_MSG_MOVING_DIRECTORY = 112087,     // old directory, new directory (a notice)
    CLM_MSG_CANNOT_RENAME_REFS = 112265,   // the item's text, the new name, the context's text
    CLM_MSG_CANNOT_RENAME = 112266,        // the configuration's or project's text, the new name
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
