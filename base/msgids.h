#pragma once

// Message numbers of modules 10 (general) and 11 (foundation library):
// module * 1000 + index within the module. Their texts come from the
// modules' message files.

// Module 10: general.
enum GeneralMessageId {
    GEN_MSG_OUT_OF_MEMORY = 10000,    // strings: leads 11001
    GEN_MSG_NO_EDITION = 10011,       // no edition known for a target folder
    GEN_MSG_VARIABLE_NOT_SET = 10100, // variable name
    GEN_MSG_NO_UPLOAD_FILE = 10201,   // path: a remote file's local file for an upload
    GEN_MSG_NO_DOWNLOAD_FILE = 10202, // path: the same for a download, or the file receiving it
    GEN_MSG_NOT_OWN_FILE = 10203,     // new file, target: swapped by another process before taking the place
    GEN_MSG_DOWNLOAD_TOO_LONG = 10204, // local path, limit: the server's file is longer than the caller's bound
    GEN_MSG_FILE_TOO_LONG = 10205,    // path, limit: a text file read whole
    GEN_MSG_LINE_TOO_LONG = 10206,    // line, path, limit
    GEN_MSG_ENV_LINE_TOO_LONG = 10210, // line number, path, limit: an environment file's line
    GEN_MSG_ENV_FILE_TOO_LONG = 10211, // path, limit: an environment file
};

// Module 11: foundation library.
enum BaseMessageId {
    // strings
    STR_MSG_NO_MEMORY = 11001,
    STR_MSG_BAD_INDEX = 11002,        // index, text
    STR_MSG_BAD_VIEW = 11003,         // start:length
    STR_MSG_BAD_RANGE = 11004,        // start:length
    // customization files
    CUST_MSG_POSITION = 11006,        // field, line, column; leads the others
    CUST_MSG_UNREAD_FIELDS = 11007,
    CUST_MSG_EMPTY_FIELD = 11008,
    CUST_MSG_BAD_CHAR = 11009,
    CUST_MSG_BAD_NUMBER = 11010,
    CUST_MSG_BAD_UNSIGNED = 11011,
    CUST_MSG_BAD_STRING = 11012,
    // file system
    FS_MSG_NO_FILE = 11013,           // path: must exist (mode, owner)
    FS_MSG_NO_DIRECTORY = 11014,      // directory: must exist (mode)
    FS_MSG_NO_STATUS = 11015,         // path
    FS_MSG_NO_CHMOD = 11016,          // path
    FS_MSG_NO_READ_OPEN = 11017,      // path
    FS_MSG_NO_WRITE_OPEN = 11018,     // path
    FS_MSG_READ_FAILED = 11019,       // path
    FS_MSG_WRITE_FAILED = 11020,      // path
    FS_MSG_CLOSE_FAILED = 11021,      // path
    FS_MSG_NO_MKDIR = 11022,          // directory
    FS_MSG_PARENT_READ_ONLY = 11023,  // parent directory
    FS_MSG_NO_RMDIR = 11024,          // directory
    FS_MSG_NO_DIR_MOVE = 11025,       // old, new
    FS_MSG_NO_DIR_READ = 11026,       // directory
    FS_MSG_NO_REMOVE = 11027,         // path
    FS_MSG_NO_MOVE = 11028,           // old, new
    FS_MSG_NO_COPY = 11029,           // source, target
    FS_MSG_NO_TOUCH = 11034,          // path
    // option parser
    OPT_MSG_BAD_NUMBER = 11035,       // value, 11047/11048 word, name
    OPT_MSG_DUPLICATE = 11036,
    OPT_MSG_NO_VALUE = 11037,
    OPT_MSG_UNKNOWN = 11038,
    OPT_MSG_TOO_FEW = 11039,
    OPT_MSG_TOO_MANY = 11040,
    OPT_MSG_MISSING = 11041,
    OPT_MSG_PROGRAM = 11042,          // program name; leads every error
    OPT_MSG_WORD_OPTION_LIST = 11043,
    OPT_MSG_WORD_OPTIONS = 11044,
    OPT_MSG_WORD_USAGE = 11045,
    OPT_MSG_WORD_MANDATORY = 11046,
    OPT_MSG_WORD_OPTION = 11047,
    OPT_MSG_WORD_ARGUMENT = 11048,
    OPT_MSG_TYPE_SHORT = 11049,
    OPT_MSG_TYPE_INT = 11050,
    OPT_MSG_TYPE_LONG = 11051,
    OPT_MSG_TYPE_STRING = 11052,
    OPT_MSG_TYPE_LOCATION = 11053,
    OPT_MSG_TYPE_PATHNAME = 11054,
};

// The other modules keep their lists next to the code that raises them:
// module 1 in base/msgmodule.h, 120 in orb/orbmsgs.h, 112 and 115 with the
// repository model and the client context.
