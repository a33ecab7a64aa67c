/*
 * Takes a snapshot of one path's type, size, permission bits, modification time and owner. Each
 * constructor passes its path as text to fill, which resets the object, tests for existence and
 * only then reads the status, stopping early for a missing or unreadable path. The owner is looked
 * up separately, through the security descriptor and account name calls, and a failure there
 * leaves it empty without affecting valid().
 */
#include "base/filestat.h"

#include <cctype>
#include <cstdlib>

#include "base/exchandler.h"
#include "base/msgids.h"
#include "base/pathname.h"
#include "platform/files.h"

namespace {

// The owner from the file's security descriptor. The descriptor buffer is
// kept across calls and grown to what the system asks for.
String ownerOf(char const *path) {
    static unsigned char *buffer = nullptr;
    static win::DWORD size = 0;
    if (!buffer) {
        buffer = static_cast<unsigned char *>(std::malloc(20));
        if (!buffer) return String();
        size = 20;
    }
    win::DWORD needed = 0;
    if (!win::GetFileSecurityA(path, win::OWNER_SECURITY_INFORMATION, buffer, size, &needed)) {
        // Only a buffer that is too small is worth a second try. If 68 bytes are needed and 20 are
        // there, the block grows to 68 and stays so for later calls; buffer and size change only
        // after realloc succeeds, so a failure leaves the old pair usable.
        if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed <= size) return String();
        unsigned char *grown = static_cast<unsigned char *>(std::realloc(buffer, needed));
        if (!grown) return String();
        buffer = grown;
        size = needed;
        if (!win::GetFileSecurityA(path, win::OWNER_SECURITY_INFORMATION, buffer, size, &needed))
            return String();
    }
    void const *sid = nullptr;
    int defaulted = 0;
    if (!win::GetSecurityDescriptorOwner(buffer, &sid, &defaulted) || !sid) return String();
    char name[256];
    char domain[256];
    win::DWORD nameSize = sizeof name;
    win::DWORD domainSize = sizeof domain;
    int use = 0;
    if (!win::LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return String();
    for (char *c = name; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return String(name);
}

}  // namespace

FileStatus::FileStatus(String const &path) {
    init();
    fill(path);
}

FileStatus::FileStatus(Location const &path) {
    init();
    fill(path.text());
}

FileStatus::FileStatus(PathName const &path) {
    init();
    fill(String(path.fullPath()));
}

FileStatus::~FileStatus() {}

// Leaves owner_ and modified_ alone; fill clears those itself.
void FileStatus::init() {
    valid_ = 0;
    exists_ = 0;
    type_ = UNDETERMINED;
    size_ = 0;
    mode_ = 0;
    ownerRead_ = ownerWrite_ = ownerExecute_ = 0;
    groupRead_ = groupWrite_ = groupExecute_ = 1;
    otherRead_ = otherWrite_ = otherExecute_ = 1;
}

int FileStatus::fill(String const &path) {
    // A status filled again says nothing of the path it held before.
    init();
    owner_ = String();
    modified_ = 0L;
    // Any failure of this probe counts as a missing path, and nothing is reported.
    if (win::_access(path, 0) != 0) {
        valid_ = 1;
        exists_ = 0;
        return valid_;
    }
    exists_ = 1;
    win::FileInfo info;
    if (win::_stat(path, &info) != 0) {
        ExceptionHandler *handler = ExceptionHandler::instance();
        handler->add(Message::systemError());
        handler->raise(ERROR, FS_MSG_NO_STATUS) << path;
        valid_ = 0;
        return valid_;
    }
    valid_ = 1;
    unsigned kind = info.mode & win::STAT_IFMT;
    if (kind == win::STAT_IFDIR) {
        type_ = DIRECTORY;
        size_ = 0;
    } else if (kind == win::STAT_IFREG) {
        type_ = REGULAR;
        size_ = info.size;
    } else {
        type_ = OTHER;
        size_ = 0;
    }
    mode_ = static_cast<int32_t>(info.mode & 0777);
    modified_ = static_cast<long>(info.modified);
    owner_ = ownerOf(path);
    // A mode of 0640 gives read 1, write 1 and execute 0 here.
    ownerRead_ = (mode_ & 0400) != 0;
    ownerWrite_ = (mode_ & 0200) != 0;
    ownerExecute_ = (mode_ & 0100) != 0;
    // Set to 1 whatever the mode says: 0600 still answers 1 for groupRead(), so only mode() tells
    // the group and other bits.
    groupRead_ = groupWrite_ = groupExecute_ = 1;
    otherRead_ = otherWrite_ = otherExecute_ = 1;
    return valid_;
}
