#pragma once

// The qualified names of items, work items and files, and the diagram and
// external tests of files: the client halves of Item_proxy::qualifiedName,
// WorkItem_proxy::qualifiedName, File_proxy::qualifiedName,
// File_proxy::isDiagram and File_proxy::isExternal. They answer from the
// cached attributes and never call the remote ...Stub forms; each proxy on
// the way is loaded once when it is not loaded, and a failed load leaves
// its messages on the current handler and the values the proxy had (an
// item never loaded gives an empty name and ends the chain). This file's
// object installs them before main runs; there is nothing to call here.
//
// The chain of qualifiers comes from the server, which may hand back one
// that comes round to an item already on it or never ends: such a chain
// gives "" with ERROR 112270 or 112271 (the first item's text), instead of
// recursing until the stack is gone.
int const QUALIFIER_DEPTH_LIMIT = 64;  // items on one chain, the first included
