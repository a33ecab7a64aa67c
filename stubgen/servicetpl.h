#pragma once

#include "stubgen/emitutil.h"

// The text of the ORB's service-class pattern, as raw strings with @name@
// slots (stubgen/slots.h); the walking code in emit.cpp fills them. Each
// template is one piece of a generated file, in the shape of the service
// classes that were first written by hand against the loopback responder.

namespace stubgen {
namespace service {

extern char const HEADER_TOP[];      // @file@ @includes@ @forward@ @typedefs@
extern char const HANDLE[];          // @name@ @nested@
extern char const INTERFACE[];       // @name@ @bases@ @castbase@ @operations@
extern char const PROXY[];           // @name@ @bases@ @statics@ @state@ @operations@ @fields@
extern char const SOURCE_TOP[];      // @file@ @self@ @includes@
extern char const DESCRIPTOR[];      // @name@ @var@ @display@ @key@ @count@ @entries@
extern char const PROXY_BODY[];      // @name@ @var@ @castbase@ @setlast@ @clearlast@ @pack@ @unpack@
extern char const LAST_CREATED[];    // @name@
extern char const STATE_BODY[];      // @name@ @basestate@
extern char const STUB_RESULT[];     // @name@ @local@ @cpp@ @params@ @args@ @var@ @index@ @flags@ @makers@ @fail@ @local@
extern char const STUB_VOID[];       // @name@ @cpp@ @params@ @args@ @var@ @index@ @flags@ @makers@
extern char const REGISTRATION[];    // @name@ @var@

// The headers that declare the ORB's value types (and their stream forms)
// for the generated code; a type no description may declare itself.
using stubgen::ValueHeader;
extern ValueHeader const VALUE_HEADERS[];
extern int const VALUE_HEADER_COUNT;

}  // namespace service
}  // namespace stubgen
