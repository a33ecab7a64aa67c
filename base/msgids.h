#pragma once

// Message numbers, one list per module: module * 1000 + index within the
// module. Texts of module 1 are built in; the others come from message files.

// Module 10: general.
enum GeneralMessageId {
};

// Module 11: foundation library.
enum BaseMessageId {
    // strings
    // customization files
    // file system
    // option parser
};

// Modules 112 (repository model) and 115 (client context) get their
// lists with those libraries.

// Module 120: ORB.
enum OrbMessageId {
    // streams, identities, arguments
    // sockets, reactor, log
};
