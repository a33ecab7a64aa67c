#pragma once

#include "base/hashtab.h"
#include "base/pathname.h"
#include "base/string.h"
#include "environ/vyvar.h"

// A table of variables keyed by name, owning its records: clearing or
// destroying it deletes them, copying it copies them.
//
// Which source may replace a present record is decided by its mode, in
// store(): RO and PO records are never replaced; a PW record only by the
// set operations and by merged PW or PO records (protect 0); everything
// read from text - file lines, process variables, the installation
// default - and merged RW or RO records come with protect 1.
class VyEnvironment : public HashTable {
public:
    VyEnvironment();
    VyEnvironment(VyEnvironment const &other);
    VyEnvironment &operator=(VyEnvironment const &other);
    ~VyEnvironment() override;

    uint32_t hash(void const *key) const override;
    void const *keyOf(void *element) const override;
    int equal(void const *key1, void const *key2) const override;
    void *copyElement(void *element, int mode) override;
    void destroyElement(void *element, int mode) override;
    // The record's own hash of its name, and that hash compared before the
    // names.
    uint32_t elementHash(void *element) const override;
    int matches(void *element, void const *key, uint32_t keyHash) const override;

    // 0, or -1 when an RO or PO record refuses the change. A successful set
    // marks the record changed. The three other forms go through the first
    // (the integers through set(name, number, mode)), so a class overriding
    // set(name, value, mode) changes all four.
    virtual int set(String const &name, String const &value, int mode);
    virtual int set(String const &name, String const &context, String const &value, int mode);
    virtual int set(String const &name, int number, int mode);
    virtual int set(String const &name, String const &context, int number, int mode);

    // Where the variables come from is each environment's own business.
    virtual int load() = 0;
    // Writes the changed records into the user's environment file, under
    // the file's own PW, RO and PO entries; 0 or -1.
    virtual int save();

    VyVar *find(String const &name) const;
    // The variant name "__" context when there is one, else the plain name.
    // An empty context is no exception: name "__" is looked for first.
    VyVar *get(String const &name, String const &context = emptyString) const;

    // The one place where records are made or changed; null when refused.
    VyVar *store(String const &name, String const &value, int mode, int protect);
    // Stores every record of the other table, in its slot order.
    void merge(VyEnvironment const &other);

    // Adds the file's lines under the store rules with protect 1; -1 when
    // the file cannot be opened or read (nothing reported), and -1 with
    // ERROR 10210 (line number, path, limit) at a line longer than
    // LINE_LIMIT bytes or ERROR 10211 (path, limit) past FILE_LIMIT bytes
    // in all, where reading stops; the lines before stay. A pipe is read
    // like a file.
    int readFile(PathName const &path);
    // Far above any real environment or customization file, and low enough
    // that a device or a server that never stops cannot take the memory.
    // A line may hold what the kernel lets one process variable hold
    // (MAX_ARG_STRLEN, 128 KiB), since the user part's variables reach the
    // process environment; a file, some 64 MiB, a million lines of the
    // longest real values.
    static constexpr unsigned long LINE_LIMIT = 128ul * 1024;
    static constexpr unsigned long FILE_LIMIT = 64ul * 1024 * 1024;
    // Stores a line when it splits and its name begins with "Vy_".
    void parseLine(String const &line);
    // NAME = VALUE ; MODE, with the mode text "RW" when none is given;
    // -1 without a name or without "=".
    static int splitLine(String const &line, String &name, String &value, String &mode);

private:
    // store with the name's hash at hand.
    VyVar *store(String const &name, uint32_t nameHash, String const &value, int mode, int protect);
    // readFile's answers, with -2 for a file stopped at a limit (the
    // message raised), which save must not write back.
    int readText(PathName const &path);
};

// An environment tied to one file, which load() reads afresh.
class VyFileEnvironment : public VyEnvironment {
public:
    VyFileEnvironment();
    explicit VyFileEnvironment(PathName const &path);
    VyFileEnvironment(VyFileEnvironment const &other) = default;
    VyFileEnvironment &operator=(VyFileEnvironment const &other) = default;

    // Clears the table and reads the file; -1 when it cannot be opened.
    int load() override;
    // Every record as "%s=%s;RW\n", whatever its mode; -1 when the file
    // cannot be opened for writing.
    int writeFile(PathName const &path);

    PathName const &path() const { return path_; }

protected:
    PathName path_;
};

// The records of an environment in slot order; the table must not change
// while the iterator walks it.
class VyEnvIter : public HashTableIter {
public:
    explicit VyEnvIter(VyEnvironment const &environment) : HashTableIter(environment) {}
    VyEnvIter(VyEnvIter const &other) = default;
    ~VyEnvIter() = default;

    VyVar *first() { return static_cast<VyVar *>(HashTableIter::first()); }
    VyVar *next() { return static_cast<VyVar *>(HashTableIter::next()); }
    VyVar *current() const { return static_cast<VyVar *>(HashTableIter::current()); }
};
