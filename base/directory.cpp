/*
 * Answers whether a name exists in a directory, and how it is spelled there, ignoring letter case.
 * LocationContents reads one directory into a list and a hash index; DirCache keeps these listings
 * by directory, and its exists and resolve get theirs through contentsOf. Since a cached listing
 * is not read again, files made or removed later do not change the answers.
 */
#include "base/directory.h"

#include <cstring>

#include "base/exchandler.h"
#include "platform/files.h"

namespace {

// Names that compare equal ignoring case must hash alike, or lookups would miss them; the lowering
// is done on a copy.
uint32_t hashLowered(String const &text) {
    String lowered(text);
    lowered.toLower();
    return lowered.hash();
}

int byName(DirEntry const *a, DirEntry const *b) { return std::strcmp(a->name(), b->name()); }

}  // namespace

bool operator==(DirEntry const &a, DirEntry const &b) { return sameIgnoringCase(a.name(), b.name()); }

uint32_t hashDirEntry(DirEntry const &entry) { return hashLowered(entry.name()); }

LocationContents::LocationContents(Location const &dir)
    : dir_(dir), index_(&hashDirEntry, 2), caseTwins_(0) {
    win::Directory *listing = win::_opendir(dir.text());
    if (!listing) {
        ExceptionHandler::instance()->add(Message::systemError());
        return;
    }
    while (char const *name = win::_readdir(listing)) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        DirEntry *entry = new DirEntry(String(name));
        // The index keeps the first spelling read. If Makefile comes before makefile, the second
        // goes into the list only.
        if (index_.contains(*entry)) {
            caseTwins_ = 1;
        } else {
            index_.put(*entry, entry);
        }
        entries_.append(entry);
    }
    win::_closedir(listing);
}

LocationContents::~LocationContents() {
    // Deletes the spellings the index does not map to. This must come before the index is cleared,
    // since the lookup tells who owns each entry.
    for (unsigned i = 0; i < entries_.count(); ++i) {
        DirEntry *entry = entries_.at(static_cast<int>(i));
        if (index_.find(*entry) != entry) delete entry;
    }
    index_.clear(2);
}

void LocationContents::sort() { entries_.sort(&byName); }

DirEntry const *LocationContents::entry(String const &name) const {
    DirEntry key(name);
    DirEntry const *found = index_.find(key);
    // The index answer is final unless case twins exist. With Makefile read before makefile,
    // asking for makefile needs the scan below, while MAKEFILE falls back to Makefile.
    if (!found || !caseTwins_ || std::strcmp(found->name(), name) == 0) return found;
    for (unsigned i = 0; i < entries_.count(); ++i) {
        DirEntry const *twin = entries_.at(static_cast<int>(i));
        if (std::strcmp(twin->name(), name) == 0) return twin;
    }
    return found;
}

// Looks at the last component only; the caller must pick the listing of the right directory.
int LocationContents::contains(Location const &path) const {
    return entry(path.lastComponent().text()) != nullptr;
}

int LocationContents::contains(PathName const &path) const { return entry(path.fileName()) != nullptr; }

DirCache::DirCache() : HashTable(2) {}

// Cleared here because the base destructor could no longer reach the destroyElement override,
// which deletes the listings.
DirCache::~DirCache() { clear(1); }

uint32_t DirCache::hash(void const *key) const { return hashLowered(static_cast<Location const *>(key)->text()); }

void const *DirCache::keyOf(void *element) const {
    return &static_cast<LocationContents *>(element)->directory();
}

int DirCache::equal(void const *key1, void const *key2) const {
    return sameIgnoringCase(static_cast<Location const *>(key1)->text(),
                            static_cast<Location const *>(key2)->text());
}

void *DirCache::copyElement(void *element, int) { return element; }

void DirCache::destroyElement(void *element, int) { delete static_cast<LocationContents *>(element); }

LocationContents &DirCache::contentsOf(Location const &dir) {
    int slot = findSlot(&dir);
    if (void *held = at(slot)) return *static_cast<LocationContents *>(held);
    ExceptionHandler *handler = ExceptionHandler::instance();
    int before = static_cast<int>(handler->count());
    LocationContents *contents = new LocationContents(dir);
    // Drops only what the read added: with 3 messages held before, removal starts at index 3.
    handler->discardFrom(before);
    insertAt(slot, contents);
    return *contents;
}

int DirCache::exists(Location const &path) { return contentsOf(path.parent()).contains(path); }

int DirCache::exists(PathName const &path) { return contentsOf(path.directory()).contains(path); }

// Corrects the file name only; the directory part stays as the caller spelled it.
PathName DirCache::resolve(PathName const &path) {
    DirEntry const *found = contentsOf(path.directory()).entry(path.fileName());
    if (!found || std::strcmp(found->name(), path.fileName()) == 0) return path;
    PathName spelled(found->name().chars());
    return PathName(path.directory(), spelled.baseName(), spelled.extension());
}

DirCache &processDirCache() {
    static DirCache cache;
    return cache;
}
