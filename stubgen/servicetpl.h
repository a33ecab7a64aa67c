#pragma once

// The text of the ORB's service-class pattern, as raw strings with @name@
// slots (stubgen/slots.h); the service walk (servicewalk.cpp) fills them.
// Each template is one piece of a generated file, in the shape of the
// service classes that were first written by hand against the loopback
// responder. Each line below names the slots its template holds.

namespace stubgen {
namespace service {

// The files and their classes.
extern char const HEADER_TOP[];     // @file@ @includes@ @forward@ @typedefs@
extern char const HANDLE[];         // @name@ @nested@
extern char const INTERFACE[];      // @name@ @bases@ @castbase@ @operations@
extern char const PROXY[];          // @name@ @bases@ @statics@ @state@ @operations@ @fields@
extern char const SOURCE_TOP[];     // @file@ @self@ @includes@
extern char const DESCRIPTOR[];     // @name@ @var@ @display@ @key@ @count@ @entries@
extern char const PROXY_BODY[];     // @name@ @var@ @lifetime@ @castbase@ @pack@ @unpack@
extern char const LIFETIME[];       // @name@: constructors and destructor
extern char const LIFETIME_LAST[];  // @name@: the same, keeping the newest proxy
extern char const LAST_CREATED[];   // @name@
extern char const STATE_BODY[];     // @name@ @basestate@
extern char const STUB_RESULT[];    // @name@ @local@ @cpp@ @params@ @args@ @var@ @index@ @flags@ @makers@ @fail@
extern char const STUB_VOID[];      // @name@ @cpp@ @params@ @args@ @var@ @index@ @flags@ @makers@
extern char const REGISTRATION[];   // @name@ @var@

// A stub's arguments.
extern char const IN[];               // @value@
extern char const OUT[];              // @value@
extern char const IN_HANDLE[];        // @value@ @argname@ @nonil@
extern char const OUT_HANDLE[];       // @value@
extern char const MAKER_SEPARATOR[];  // between two

// The pieces of the header's declarations, each one line or two.
extern char const FORWARD[];              // @text@: a class declared ahead
extern char const INTERFACE_BASE[];       // @base@
extern char const PROXY_BASE[];           // @base@
extern char const LAST_CREATED_DECL[];    // @name@
extern char const LAST_CREATED_FIELD[];   // @name@
extern char const STATE_DECL[];           // no slot
extern char const STATE_PURE[];           // no slot
extern char const STATE_PURE_OVERRIDE[];  // no slot
extern char const PURE[];                 // @decl@: the interface's operation
extern char const PURE_OVERRIDE[];        // @decl@
extern char const VIRTUAL[];              // @decl@: the proxy's stub
extern char const REPUBLISHED[];          // @decl@ @from@
extern char const MEMBER[];               // @decl@: a member written by hand
extern char const MEMBER_OVERRIDE[];      // @decl@

}  // namespace service
}  // namespace stubgen
