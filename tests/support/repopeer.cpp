/*
 * Answers a client's method calls from a list of stored objects and a table of handlers, and
 * builds the bytes that go back. A call arrives on the responder's thread and lands in answer,
 * which serves method 0 from the store and looks the rest up by class and index. Tests change both
 * containers from their own thread, so access to them goes through one mutex; the queries about
 * received calls read the responder's record instead.
 */
#include "tests/support/repopeer.h"

namespace peer {

// The count is of elements, not bytes; an empty list is the count 0 alone.
Bytes xdrSequence(std::vector<Bytes> const &elements) {
    Bytes b = xdrInt(static_cast<int32_t>(elements.size()));
    for (Bytes const &e : elements)
        b = b + e;
    return b;
}

Bytes bareHandles(std::vector<WireObid> const &ids) {
    std::vector<Bytes> elements;
    for (WireObid const &id : ids)
        elements.push_back(id.bytes());
    return xdrSequence(elements);
}

Bytes xdrPath(char const *directory, char const *base, char const *extension) {
    return xdrText(directory) + xdrText(base) + xdrText(extension);
}

RepoPeer::RepoPeer(char const *ip) : orb_(ip) {
    orb_.onKind(METHOD_CALL, [this](OrbRequest const &request) { return answer(request); });
}

// Keeps one entry per identity: a second put replaces the whole list of sections and merges
// nothing.
void RepoPeer::put(WireObid const &id, std::vector<Section> sections) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &entry : store_)
        if (entry.first == id) {
            entry.second = std::move(sections);
            return;
        }
    store_.emplace_back(id, std::move(sections));
}

void RepoPeer::erase(WireObid const &id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto at = store_.begin(); at != store_.end(); ++at)
        if (at->first == id) {
            store_.erase(at);
            return;
        }
}

Bytes packedImage(std::vector<Section> const &sections) {
    std::vector<std::pair<std::string, Bytes>> parts;
    for (Section const &s : sections)
        parts.emplace_back(s.className, s.fields);
    return packedImage(parts);
}

Bytes RepoPeer::image(WireObid const &id) const {
    std::vector<Section> sections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto const &entry : store_)
            if (entry.first == id)
                sections.insert(sections.end(), entry.second.begin(), entry.second.end());
    }
    return packedImage(sections);
}

// With an image this takes the mutex, which is not recursive, so the caller must not hold it.
Bytes RepoPeer::handle(WireObid const &id, bool withImage) const {
    return id.bytes() + (withImage ? image(id) : xdrCounted(Bytes()));
}

Bytes RepoPeer::nilHandle() { return WireObid().bytes(); }

// A nil identity goes out alone, without even the count of an empty image: {a, nil} without images
// travels as 2, a, 0, nil.
Bytes RepoPeer::handles(std::vector<WireObid> const &ids, bool withImages) const {
    std::vector<Bytes> elements;
    for (WireObid const &id : ids)
        elements.push_back(id == WireObid() ? nilHandle() : handle(id, withImages));
    return xdrSequence(elements);
}

void RepoPeer::on(std::string const &className, uint32_t method, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[{className, method}] = std::move(handler);
}

std::vector<OrbRequest> RepoPeer::calls() const {
    std::vector<OrbRequest> found;
    for (OrbRequest &r : orb_.requests())
        if (r.kind == METHOD_CALL)
            found.push_back(std::move(r));
    return found;
}

std::vector<OrbRequest> RepoPeer::calls(std::string const &className, uint32_t method) const {
    std::vector<OrbRequest> found;
    for (OrbRequest &r : calls())
        if (r.className == className && r.method == method)
            found.push_back(std::move(r));
    return found;
}

// The class is not compared, since method 0 fetches the image whatever class the call names.
size_t RepoPeer::fetches(WireObid const &id) const {
    size_t n = 0;
    for (OrbRequest const &r : calls())
        n += r.method == 0 && r.target == id;
    return n;
}

Bytes RepoPeer::answer(OrbRequest const &request) {
    if (request.method == 0)
        return image(request.target);
    // The handler is copied out under the lock and run after it, so that it may itself call
    // handle, image or on, which lock the same mutex.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handlers_.find({request.className, request.method});
        if (found != handlers_.end())
            handler = found->second;
    }
    // A call nobody scripted gets an empty results record: the client
    // finds its result missing, as from a server that answered nothing.
    return handler ? handler(request) : Bytes();
}

}  // namespace peer
