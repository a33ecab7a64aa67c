#pragma once

// Module 120: the ORB's message numbers (module * 1000 + index); the texts
// come from the module's message file.
enum OrbMessageId {
    // streams, identities, arguments
    ORB_MSG_BAD_IDENTITY = 120015,    // identifier text
    ORB_MSG_ARGUMENTS = 120018,       // arguments could not be coded
    ORB_MSG_BUFFER_MEMORY = 120023,   // memory record could not grow
    ORB_MSG_PACKED_IMAGE = 120025,    // section missing or image not carried
    ORB_MSG_MARSHAL = 120035,         // bad data on the wire
    ORB_MSG_NIL_HANDLE = 120011,      // parameter name: an operation's empty handle
    ORB_MSG_NIL_ARGUMENT = 120038,    // parameter name
    // class registry and references
    ORB_MSG_NO_PROXY = 120041,        // identifier text
    ORB_MSG_NOT_REGISTERED = 120042,  // class name
    ORB_MSG_NO_METHOD = 120043,       // method index, class name
    ORB_MSG_NO_FACTORY = 120044,      // identifier text
    ORB_MSG_NO_CLASS = 120031,        // no class under the key a factory was set for
    ORB_MSG_BAD_BROKER_IDENTITY = 120019,  // the broker's identity does not parse
    // credentials
    ORB_MSG_VERIFIER = 120007,        // verifier of a flavour we do not know
    // requests and replies
    ORB_MSG_BAD_CREDENTIALS = 120002,      // rejected: reason 1, detail 1
    ORB_MSG_CREDENTIALS_REFUSED = 120003,  // detail 2
    ORB_MSG_BAD_VERIFIER = 120004,         // detail 3
    ORB_MSG_VERIFIER_REFUSED = 120005,     // detail 4
    ORB_MSG_TOO_WEAK = 120006,             // detail 5
    ORB_MSG_AUTH_FAILED = 120008,          // any other detail
    ORB_MSG_TIMED_OUT = 120014,            // server name, host, milliseconds
    ORB_MSG_REFUSED = 120016,              // rejected for any other reason
    ORB_MSG_NOT_SUPPORTED = 120017,        // source name, line
    ORB_MSG_NO_CONNECTION = 120020,        // no server connection
    ORB_MSG_NOT_ACCEPTED = 120027,         // accepted body, status not 1
    ORB_MSG_BAD_REPLY = 120034,            // reply of an unknown kind
    ORB_MSG_CALL_FAILED = 120046,          // class name, signature
    ORB_MSG_HOST_CALL_FAILED = 120047,     // class name, signature, host
    ORB_MSG_NOT_SENT = 120054,             // server name, host
    ORB_MSG_NO_REPLY = 120055,             // server name, host
    ORB_MSG_BROKEN = 120061,               // server name, host
    // server connections
    ORB_MSG_DATA_CONNECTION = 120013,      // connecting or waiting failed (after the system error)
    ORB_MSG_INFO = 120036,                 // server name, text
    ORB_MSG_BAD_HEADER = 120039,           // reply header could not be decoded
    ORB_MSG_STILL_WAITING = 120058,        // server name
    ORB_MSG_REPLY_RECEIVED = 120059,       // server name
    ORB_MSG_DATAGRAM_SOCKET = 120057,      // port number
    // administrative requests
    ORB_MSG_IMAGE_FAILED = 120048,         // class name
    ORB_MSG_NAME_SERVICE_FAILED = 120049,  // class name
    ORB_MSG_FILE_FAILED = 120051,          // direction word, identifier text
    ORB_MSG_UPLOAD_WORD = 120052,          // "upload"
    ORB_MSG_DOWNLOAD_WORD = 120053,        // "download"
    ORB_MSG_OBJECT_DELETED = 120062,       // identifier text; 120015 follows
    ORB_MSG_FOREIGN_DATA_ADDRESS = 120070, // data host, host of the server that answered
    // proxies
    ORB_MSG_NOT_LOADED = 120010,           // a load failed and nothing else said so
    ORB_MSG_NOT_AVAILABLE = 120071,        // operation name: its body is in a layer not linked
    // implementations and their parameters
    ORB_MSG_PERMETHOD = 120012,              // per-method policy refused
    ORB_MSG_UNKNOWN_IMPLEMENTATION = 120032, // the broker gave no address or descriptor
    ORB_MSG_NO_PORT = 120040,                // "qv_broker", host
    ORB_MSG_UNKNOWN_PARAMETER = 120064,      // parameter name
    ORB_MSG_PARAMETER_READ = 120065,         // parameter name
    ORB_MSG_PARAMETER_SET = 120066,          // parameter name
    // hostile peers
    ORB_MSG_LIST_CUT = 120072,               // messages kept of a server's overlong list
    ORB_MSG_CHANGES_CUT = 120073,            // changes, bytes: the limits of a reply's change list
    ORB_MSG_LIST_UNREAD = 120074,            // server name: its message list ended short of its count
    ORB_MSG_INFO_HELD = 120075,              // server name: its further information texts not shown
};
