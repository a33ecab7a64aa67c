#pragma once

// Identities of objects on the repository test server, one shape for every
// test that talks to it: a loopback host, a fixed time word and the
// server's implementation word.

#include "tests/support/orbpeer.h"

#include <cstdint>

namespace peer {

uint32_t const REPOSITORY = 0x00070001u;  // the implementation word of the repository server

// The identity of the class with that serial.
inline WireObid repositoryObject(char const *className, uint32_t serial) {
    WireObid w;
    w.serial = serial;
    w.host = 0x7f000001u;
    w.time = 0x5f600000u;
    w.className = className;
    w.implementation = REPOSITORY;
    return w;
}

// A new identity of the class: serials never repeat in one process, so no
// test meets a proxy another one left behind.
inline WireObid freshObject(char const *className) {
    static uint32_t serial = 0x00330000u;
    return repositoryObject(className, ++serial);
}

}  // namespace peer
