// vyenv -u over a context of five levels, run by hand:
//
//   vy_bench_vyenvu [ROUNDS [OTHER_VYENV]]
//
// The repository test server of the tests holds the corporate, project,
// configuration, phase and system version, and a "vyenv" file of 20 lines
// at each of the four customization levels. vyenv -u opens the context by
// identities and, in a second series, by names; each run's requests are
// counted by kind (broker, image fetches, method calls, name service, file
// downloads). The runs are interleaved with runs of plain vyenv (no -u) of
// the same installation, and the medians are compared. Both series run
// against two kinds of server: one that writes a reply and its message list
// in one write, and one that writes them apart with Nagle's algorithm on,
// where a client that delays its acknowledgement waits for each list.
// With OTHER_VYENV (another build's vyenv, its vyenvu beside it), its -u
// runs are interleaved with the same rounds and compared the same way, so
// that two builds are measured under the same load.
// The floor: the same rounds also run a copy of vyenv whose companion is
// vy_bench_replay, which makes the very exchanges of the first -u run and
// nothing else. What -u costs beyond that floor is the client's own work;
// the floor itself is process start-up, the hand-off and the waits for
// the server.
//
// A benchmark, not a test: it prints figures and judges nothing.

#include "bench/benchfiles.h"
#include "tests/support/reposerver.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>


extern char **environ;

namespace {

using bench::median;
using bench::now;
using peer::RepositoryServer;

// Seconds from spawn to exit, standard output and error to /dev/null; -1
// when the program did not end with status 0.
double timeRun(std::vector<std::string> const &argv) {
    return bench::spawnRun(argv, environ, "/dev/null", "/dev/null").seconds;
}

// The requests of one run by kind.
std::map<std::string, size_t> kinds(std::vector<peer::OrbRequest> const &all, size_t from) {
    std::map<std::string, size_t> count;
    for (size_t i = from; i < all.size(); ++i) {
        peer::OrbRequest const &r = all[i];
        if (r.kind == peer::FILE_REQUEST)
            ++count["file downloads"];
        else if (r.kind == peer::NAME_SERVICE)
            ++count["name service"];
        else if (r.className == "Broker")
            ++count["broker"];
        else if (r.method == 0)
            ++count["image fetches"];
        else
            ++count["method calls"];
    }
    return count;
}

char const *other = nullptr;  // the vyenv of another build, or null

// The folder of the floor's vyenv and vyenvu, and the script they replay.
std::string floorDir, floorVyenv, replayScript;

bool copyProgram(char const *from, std::string const &to) {
    FILE *in = std::fopen(from, "rb"), *out = std::fopen(to.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    char buffer[1 << 16];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    if (in != nullptr) std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    return ok && chmod(to.c_str(), 0755) == 0;
}

void addStep(FILE *f, char kind, std::vector<unsigned char> const &bytes) {
    uint32_t length = uint32_t(bytes.size());
    std::fwrite(&kind, 1, 1, f);
    std::fwrite(&length, sizeof length, 1, f);
    if (length > 0) std::fwrite(bytes.data(), 1, length, f);
}

// The replay of one run's requests, in the order the server took them.
bool writeScript(std::vector<peer::OrbRequest> const &all, size_t from) {
    FILE *f = std::fopen(replayScript.c_str(), "wb");
    if (f == nullptr) return false;
    for (size_t i = from; i < all.size(); ++i) {
        peer::OrbRequest const &r = all[i];
        addStep(f, r.udp ? 'U' : 'T', r.raw);
        if (r.kind == peer::FILE_REQUEST) addStep(f, 'D', {});
    }
    return std::fclose(f) == 0;
}

// The median time of vyenv -u over that of plain vyenv; that of the other
// build's vyenv -u in otherRatio, that of the floor in floorRatio.
double series(char const *what, bool byNames, bool apart, int rounds, double &otherRatio, double &floorRatio) {
    RepositoryServer repo;
    if (!repo.ok()) {
        std::fprintf(stderr, "cannot start the repository test server\n");
        std::exit(1);
    }
    repo.writeApart(apart);
    for (int level = 2; level <= 5; ++level) {
        std::string file;
        for (int i = 0; i < 20; ++i) file += "Vy_level" + std::to_string(level) + "_" + std::to_string(i) + "=value\n";
        repo.setFile(level, file);
    }
    setenv("Vy_brokerport", std::to_string(repo.port()).c_str(), 1);
    unsetenv("Vy_levelpath");
    unsetenv("Vy_levelpath_ids");
    if (byNames)
        setenv("Vy_levelpath", repo.namePath(5).c_str(), 1);
    else
        setenv("Vy_levelpath_ids", repo.idPath(5).c_str(), 1);

    std::vector<double> withU, without, otherU, floorU;
    size_t before = repo.server().orb().requests().size();
    if (timeRun({VY_BENCH_VYENV, "-u"}) < 0) {
        std::fprintf(stderr, "%s: vyenv -u failed\n", what);
        std::exit(1);
    }
    std::vector<peer::OrbRequest> all = repo.server().orb().requests();
    std::printf("%s: requests of one run, %zu in all:", what, all.size() - before);
    for (auto const &k : kinds(all, before)) std::printf(" %s %zu,", k.first.c_str(), k.second);
    std::printf("\n");
    if (!writeScript(all, before)) {
        std::fprintf(stderr, "%s: cannot write the replay\n", what);
        std::exit(1);
    }

    for (int round = 0; round < rounds; ++round) {
        bool uFirst = round % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            bool u = (k == 0) == uFirst;
            double t = u ? timeRun({VY_BENCH_VYENV, "-u"}) : timeRun({VY_BENCH_VYENV});
            if (t < 0) {
                std::fprintf(stderr, "%s: a run failed\n", what);
                std::exit(1);
            }
            (u ? withU : without).push_back(t);
            if (k == 1) {
                double f = timeRun({floorVyenv, "-u"});
                if (f < 0) {
                    std::fprintf(stderr, "%s: a run of the floor failed\n", what);
                    std::exit(1);
                }
                floorU.push_back(f);
            }
            if (other != nullptr && k == 0) {
                double o = timeRun({other, "-u"});
                if (o < 0) {
                    std::fprintf(stderr, "%s: a run of the other vyenv failed\n", what);
                    std::exit(1);
                }
                otherU.push_back(o);
            }
        }
    }
    double mu = median(withU), mp = median(without);
    std::printf("%s: vyenv -u %.2f ms, vyenv %.2f ms (median of %d): %.1f times as long\n", what, mu * 1e3,
                mp * 1e3, rounds, mu / mp);
    double mf = median(floorU);
    floorRatio = mf / mp;
    std::printf("%s: floor (vyenv -u, a companion that only replays) %.2f ms: %.2f times as long\n", what,
                mf * 1e3, floorRatio);
    otherRatio = 0;
    if (other != nullptr) {
        double mo = median(otherU);
        otherRatio = mo / mp;
        std::printf("%s: other vyenv -u %.2f ms: %.2f times as long\n", what, mo * 1e3, otherRatio);
    }
    return mu / mp;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    if (rounds < 1) rounds = 1;
    if (argc > 2) other = argv[2];
    // The user's own suite variables (a broker port, say) would steer the
    // runs elsewhere.
    bench::clearProcessSuiteVariables();
    bench::Setup setup;
    if (!setup.make("u", 50)) {
        std::fprintf(stderr, "cannot set up the files\n");
        return 1;
    }
    setup.use();
    setenv("TEMP", setup.dir.c_str(), 1);
    setenv("Vy_orb_timeout", "5000", 1);
    floorDir = setup.dir + "/floor";
    floorVyenv = floorDir + "/vyenv";
    replayScript = setup.dir + "/replay";
    setenv("VY_BENCH_REPLAY", replayScript.c_str(), 1);
    if (mkdir(floorDir.c_str(), 0755) != 0 || !copyProgram(VY_BENCH_VYENV, floorVyenv) ||
        !copyProgram(VY_BENCH_REPLAY_PROGRAM, floorDir + "/vyenvu")) {
        std::fprintf(stderr, "cannot set up the floor's programs\n");
        return 1;
    }
    struct {
        char const *what;
        bool byNames;
        bool apart;
        double ratio;
        double otherRatio;
        double floorRatio;
    } runs[] = {{"one write, by identities", false, false, 0, 0, 0},
                {"one write, by names", true, false, 0, 0, 0},
                {"reply and list apart, by identities", false, true, 0, 0, 0},
                {"reply and list apart, by names", true, true, 0, 0, 0}};
    for (auto &r : runs) r.ratio = series(r.what, r.byNames, r.apart, rounds, r.otherRatio, r.floorRatio);
    std::printf("\nvyenv -u over five levels / plain vyenv (this build, floor%s):\n",
                other != nullptr ? ", other" : "");
    for (auto const &r : runs) {
        if (other != nullptr)
            std::printf("  %-38s %6.2f %6.2f %6.2f\n", r.what, r.ratio, r.floorRatio, r.otherRatio);
        else
            std::printf("  %-38s %6.2f %6.2f\n", r.what, r.ratio, r.floorRatio);
    }
    std::remove((floorDir + "/vyenvu").c_str());
    std::remove(floorVyenv.c_str());
    rmdir(floorDir.c_str());
    std::remove(replayScript.c_str());
    return 0;
}
