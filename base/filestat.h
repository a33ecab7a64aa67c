#pragma once

#include <cstdint>

#include "base/date.h"
#include "base/string.h"

class Location;
class PathName;

// The status of one path as read once at construction. A missing path is
// a valid status (valid 1, exists 0, type undetermined); an existing path
// whose status cannot be read is not valid, and 11015 has been reported.
class FileStatus {
public:
    enum Type { REGULAR = 0, DIRECTORY = 1, OTHER = 2, UNDETERMINED = 3 };

    explicit FileStatus(String const &path);
    explicit FileStatus(Location const &path);
    explicit FileStatus(PathName const &path);
    ~FileStatus();

    // Reads the status of the path into this object; returns valid().
    int fill(String const &path);

    int valid() const { return valid_; }
    int exists() const { return exists_; }
    int type() const { return type_; }
    // Regular files only; 64 bits, so that files past 2 GB keep their size.
    int64_t size() const { return size_; }
    // The owner's account name in lower case; empty when it cannot be found.
    String const &owner() const { return owner_; }
    Date const &modified() const { return modified_; }
    // Permission bits, status mode AND 0777.
    int mode() const { return mode_; }
    int ownerRead() const { return ownerRead_; }
    int ownerWrite() const { return ownerWrite_; }
    int ownerExecute() const { return ownerExecute_; }
    int groupRead() const { return groupRead_; }
    int groupWrite() const { return groupWrite_; }
    int groupExecute() const { return groupExecute_; }
    int otherRead() const { return otherRead_; }
    int otherWrite() const { return otherWrite_; }
    int otherExecute() const { return otherExecute_; }

private:
    void init();

    int32_t valid_;
    int32_t exists_;
    int32_t type_;
    int64_t size_;
    String owner_;
    Date modified_;
    int32_t mode_;
    int32_t ownerRead_, ownerWrite_, ownerExecute_;
    int32_t groupRead_, groupWrite_, groupExecute_;
    int32_t otherRead_, otherWrite_, otherExecute_;
};
