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
    ORB_MSG_NIL_ARGUMENT = 120038,    // parameter name
    // class registry and references
    ORB_MSG_NO_PROXY = 120041,        // identifier text
    ORB_MSG_NOT_REGISTERED = 120042,  // class name
    ORB_MSG_NO_METHOD = 120043,       // method index, class name
    ORB_MSG_NO_FACTORY = 120044,      // identifier text
    // credentials
    ORB_MSG_VERIFIER = 120007,        // verifier of a flavour we do not know
};
