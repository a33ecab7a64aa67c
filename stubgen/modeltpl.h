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
extern char const CLIENT_BODY[];    // @name@ @var@
extern char const MEMBER_RESULT[];  // @name@ @result@ @member@ @params@ @const@ @var@ @args@ @fail@
extern char const MEMBER_VOID[];    // @name@ @member@ @params@ @const@ @var@ @args@
extern char const REGISTRATION[];   // @name@
extern char const ARG_HEADER[];     // @file@ @handles@ @name@
extern char const ARG_SOURCE[];     // @file@ @self@ @classheader@ @name@

}  // namespace model
}  // namespace stubgen
