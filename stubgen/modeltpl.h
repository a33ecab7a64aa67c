#pragma once

// The text of the repository model's class pattern, as raw strings with
// @name@ slots (stubgen/slots.h); the model walk (modelwalk.cpp) fills
// them. A run writes one handles header for all its classes (handles name
// each other in cycles, so they need no proxy), and per description the
// proxies with their stubs, and the argument classes where the class has
// an argument file.

namespace stubgen {
namespace model {

extern char const HANDLES_TOP[];    // @includes@ @forward@ @typedefs@
extern char const HANDLE[];         // @name@ @nested@
extern char const FORWARD[];        // @name@
extern char const NESTED[];         // @types@
extern char const MODEL_TOP[];      // @includes@
extern char const HEADER_TOP[];     // @file@ @includes@
extern char const CLIENT[];         // @name@ @operations@
extern char const PROXY[];          // @name@ @bases@ @accessors@ @operations@ @client@ @fields@
extern char const SOURCE_TOP[];     // @file@ @self@ @includes@
extern char const DESCRIPTOR[];     // @name@ @var@ @display@ @key@ @count@ @entries@
extern char const HANDLE_BODY[];    // @name@ @var@
extern char const PROXY_BODY[];     // @name@ @var@ @cast@ @unpack@ @attrs@ @clear@ @clearbases@
extern char const ACCESSOR[];       // @name@ @result@ @accessor@ @field@
extern char const STUB_RESULT[];    // @name@ @local@ @cpp@ @params@ @var@ @index@ @flags@ @makers@ @fail@
extern char const STUB_VOID[];      // @name@ @cpp@ @params@ @var@ @index@ @flags@ @makers@
extern char const ARG[];                  // @class@ @mode@
extern char const ARG_HANDLE[];           // @class@ @argname@ @nonil@
extern char const ARG_OBJECT[];           // @class@ @argname@ @nonil@
extern char const OVER[];                 // @arg@ @value@
extern char const MAKER_SEPARATOR[];      // between a result stub's argument objects
extern char const VOID_MAKER_SEPARATOR[];  // before each of a void stub's
extern char const CLIENT_BODY[];    // @name@ @var@
extern char const MEMBER_RESULT[];  // @name@ @result@ @member@ @params@ @const@ @var@ @args@ @fail@
extern char const MEMBER_VOID[];    // @name@ @member@ @params@ @const@ @var@ @args@
extern char const REGISTRATION[];   // @name@
extern char const ARG_HEADER[];     // @file@ @handles@ @name@
extern char const ARG_SOURCE[];     // @file@ @self@ @classheader@ @name@

// The pieces of a proxy, each a line or two.
extern char const ROOT_BASES[];           // no slot
extern char const ORB_BASE[];             // no slot
extern char const BASE[];                 // @proxy@
extern char const VIRTUAL_BASE[];         // @proxy@
extern char const CAST_BASE[];            // @proxy@
extern char const SELECT_CAST[];          // @parts@: ", " before each base's cast
extern char const UNPACK_ROOT[];          // no slot
extern char const UNPACK_BASE[];          // @proxy@
extern char const UNPACK_VIRTUAL_BASE[];  // @proxy@
extern char const CLEAR_BASE[];           // @proxy@
extern char const FIELD[];                // @type@ @field@
extern char const ACCESSOR_DECL[];        // @result@ @accessor@
extern char const ACCESSORS[];            // @accessors@
extern char const READ[];                 // @field@
extern char const READ_ENUM[];            // @field@ @type@
extern char const CLEAR[];                // @field@
extern char const REPUBLISHED[];          // @from@ @decl@
extern char const VIRTUAL[];              // @decl@
extern char const PLAIN[];                // @decl@
extern char const ANSWER[];               // @attr@ @decl@: a member answering a cached attribute
extern char const ANSWER_OVERRIDE[];      // @attr@ @decl@
extern char const BY_HAND[];              // @decl@: a member written by hand
extern char const BY_HAND_PLAIN[];        // @decl@
extern char const BY_HAND_OVERRIDE[];     // @decl@
extern char const CLIENT_OPERATION[];     // @result@ @member@ @name@ @const@ @params@
extern char const INSTALL_CLIENT[];       // @name@
extern char const ANSWER_FAIL[];          // @fail@: a member's answer without the client layer
extern char const ANSWER_NONE[];          // @type@: the same for a result by reference

}  // namespace model
}  // namespace stubgen
