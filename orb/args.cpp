/*
 * Walks a null-ended argument array to write, read or release the values of one remote call,
 * choosing by direction bits.
 */
#include "orb/args.h"

ORB_AbstractArgument::~ORB_AbstractArgument() {}

ORB_Args::~ORB_Args() { releaseAll(); }

ORB_ostream &ORB_Args::marshal(ORB_ostream &out, int mask) {
    if (arguments_ == nullptr || !out.writable())
        return out;
    // The state is tested before each argument, so one failure stops the rest. Mask 1 writes
    // directions 1 and 3 and passes over 2.
    for (ORB_AbstractArgument **arg = arguments_; *arg != nullptr && out.state() == 0; ++arg)
        if ((*arg)->direction() & mask)
            (*arg)->write(out);
    return out;
}

ORB_istream &ORB_Args::unmarshal(ORB_istream &in, int mask) {
    if (arguments_ == nullptr || !in.readable())
        return in;
    for (ORB_AbstractArgument **arg = arguments_; *arg != nullptr && in.state() == 0; ++arg)
        if ((*arg)->direction() & mask)
            (*arg)->read(in);
    return in;
}

void ORB_Args::releaseAll() {
    // A repeated release is harmless for ORB_Arg, which nulls its pointer after deleting.
    if ((flags_ & OWNS_VALUES) == 0 || arguments_ == nullptr)
        return;
    for (ORB_AbstractArgument **arg = arguments_; *arg != nullptr; ++arg)
        (*arg)->release();
}

ORB_IntArg::~ORB_IntArg() {}
ORB_StringArg::~ORB_StringArg() {}
ORB_IntSeqArg::~ORB_IntSeqArg() {}
ORB_StringSeqArg::~ORB_StringSeqArg() {}
