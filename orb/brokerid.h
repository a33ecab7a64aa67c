#pragma once

// How the broker is found: its well-known identity (and the name
// server's), its built-in descriptor and its port.

#include "orb/impvalues.h"
#include "orb/obid.h"
#include "base/string.h"

// The broker's server name, and its service in the services table.
inline constexpr char ORB_BROKER_NAME[] = "qv_broker";

// The broker's well-known identity, shared with the broker program; its
// implementation word keys the broker's implementation.
OBID const &ORB_brokerIdentity();
// The name server's well-known identity.
OBID const &ORB_nameServerIdentity();
// The broker's built-in descriptor: the broker identity's implementation
// word, "qv_broker" on "localhost" over "udp", policy broker, linger 1,
// report -1, no limits, host not fixed.
ImpDescriptor ORB_brokerDescriptor();

// The broker's port for a host and protocol: Vy_brokerport for that host
// (its host variant first), else the service "qv_broker" of the protocol.
// -1 when neither gives one (FATAL 120040 with "qv_broker" and this host's
// name), or when the variable's text is no port number from 1 to 65535
// (ERROR 120040 with "qv_broker" and the host): a text out of range is
// refused, never wrapped into some other port.
int ORB_brokerPort(String const &host, String const &protocol);
