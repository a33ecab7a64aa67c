#pragma once

namespace platform {

// From now on the allocator maps every large block (from 128 KiB) on its
// own and gives it back whole when it is freed. By default the threshold
// rises with the first such block freed, after which the arrays of a
// growing table come from the heap's top and those it outgrew stay there as
// holes: a large environment held a tenth more memory than it used. Called
// first thing in a program's main.
void mapLargeBlocksApart();

}  // namespace platform
