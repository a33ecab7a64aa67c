/*
 * Turns a checked run into files on disk. generate() picks the walk for a description and returns
 * its texts by name; emitRun() collects these for the primary descriptions, adds the files the
 * model has once a run, and starts writing when all texts exist.
 */
#include "stubgen/emit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "stubgen/diagnostics.h"
#include "stubgen/index.h"
#include "stubgen/modelwalk.h"
#include "stubgen/readfile.h"
#include "stubgen/servicewalk.h"

namespace stubgen {

namespace fs = std::filesystem;

Files generate(Description const &description, RunIndex const &index, std::string const &prefix) {
    Files files;
    if (RunIndex::isModel(description)) {
        walkModel(description, index, prefix, files);
        return files;
    }
    // One walkService() call takes the whole description, so the first class to be generated
    // starts it and the loop ends.
    for (ClassDesc const &c : description.classes)
        if (c.header.empty()) {  // a description of classes written by hand gives nothing
            walkService(description, index, prefix, files);
            break;
        }
    return files;
}

bool emitRun(RunIndex const &index, std::string const &folder, std::string const &prefix, Diagnostics &diag) {
    // Success is judged by the change in the count, so earlier complaints do not fail this call.
    int before = diag.count();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        diag.error(folder, 0, "cannot make the folder: " + ec.message());
        return false;
    }
    std::vector<Files> all;
    for (Description const &d : index.run())
        if (d.primary)
            all.push_back(generate(d, index, prefix));
    all.emplace_back();
    walkModelRun(index, prefix, all.back());
    for (Files const &files : all) {
        for (auto const &f : files) {
            fs::path path = fs::path(folder) / f.first;
            fs::create_directories(path.parent_path(), ec);
            std::string old, why;
            if (readFile(path.string(), old, why) && old == f.second)
                continue;  // unchanged: its users are not rebuilt
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << f.second;
            // Closing flushes the buffer, so the test below also sees a write that fails late.
            out.close();
            if (!out)
                diag.error(path.string(), 0, std::string("cannot be written: ") + std::strerror(errno));
        }
    }
    return diag.count() == before;
}

}  // namespace stubgen
