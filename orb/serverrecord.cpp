/*
 * Holds one server definition and carries it over an ORB stream. The full constructor packs id and
 * version into fullId, while set() splits them back out of it; both, like the stream reader, end
 * by lowering the host's case. The writer and reader must list the fields in the same order, since
 * nothing on the wire names them.
 */
#include "orb/serverrecord.h"

#include "orb/stream.h"

#include <cctype>
#include <string>

ServerRecord::ServerRecord() : id_(0), version_(0), fullId_(0), policy_(0), life_(ServerLifeTime(0)) {}

ServerRecord::ServerRecord(String const &name, unsigned short id, unsigned short version, int policy,
                           String const &protocol, String const &executable, String const &commandLine,
                           String const &host, ServerLifeTime life)
    : name_(name),
      id_(id),
      version_(version),
      fullId_((static_cast<implemId_t>(id) << 16) | version),
      policy_(policy),
      protocol_(protocol),
      executable_(executable),
      commandLine_(commandLine),
      host_(host),
      life_(life) {
    lowerHost();
}

int ServerRecord::set(String const &name, implemId_t fullId, int policy, String const &protocol,
                      String const &executable, String const &commandLine, String const &host,
                      ServerLifeTime life) {
    name_ = name;
    fullId_ = fullId;
    // A fullId of 0x00020003 gives id 2 here and version 3 below.
    id_ = static_cast<unsigned short>(fullId >> 16);
    version_ = static_cast<unsigned short>(fullId & 0xffffu);
    policy_ = policy;
    protocol_ = protocol;
    executable_ = executable;
    commandLine_ = commandLine;
    host_ = host;
    life_ = life;
    lowerHost();
    return 0;
}

void ServerRecord::lowerHost() {
    // A text of our own: the caller's string, which shares the body, keeps
    // its letters.
    std::string lowered(static_cast<char const *>(host_), host_.length());
    // std::tolower is undefined for negative values other than EOF, hence the detour through
    // unsigned char.
    for (char &c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    host_ = String(lowered.c_str());
}

ORB_ostream &operator<<(ORB_ostream &out, ServerRecord const &r) {
    if (!out.writable())
        return out;
    // The casts choose the stream overloads that match the reader's local types.
    out << r.name_ << r.id_ << r.version_ << static_cast<unsigned long>(r.fullId_) << static_cast<long>(r.policy_)
        << r.protocol_ << r.executable_ << r.commandLine_ << r.host_ << static_cast<int>(r.life_);
    return out;
}

ORB_istream &operator>>(ORB_istream &in, ServerRecord &r) {
    if (!in.readable())
        return in;
    unsigned long fullId = 0;
    long policy = 0;
    int life = 0;
    in >> r.name_ >> r.id_ >> r.version_;
    // Copied only after a good read, so a failure does not store the local's initial 0.
    if ((in >> fullId).good())
        r.fullId_ = static_cast<implemId_t>(fullId);
    if ((in >> policy).good())
        r.policy_ = static_cast<int32_t>(policy);
    in >> r.protocol_ >> r.executable_ >> r.commandLine_ >> r.host_;
    if ((in >> life).good())
        r.life_ = ServerLifeTime(life);
    // Needed even when a later field failed, because the host may already have been replaced.
    r.lowerHost();
    return in;
}
