// The installer's copies: a setup disk made by w16mkdisk with 250 to 10,000
// small files, installed by the setup script's interpreter (plain and SZDD
// disks), against `cp -r` of the same files and libmspack's expander of the
// compressed ones; the ratios, and how the time per file grows with the count,
// are printed after the run.
//
// The files (about 5 kB of almanac-like text each, 10.5 MB for 2,000) and the
// disks are made once per count in a temporary directory.
#include "installer/core/setup_script.h"
#include "kernel/files.h"
#include "run_program.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mspack.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FileSize = 5250;
const int Counts[] = {250, 500, 1000, 2000, 10000};

fs::path Root()
{
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("w16-install-bench-" + std::to_string(getpid()));
        fs::create_directories(r / "home");
        return r;
    }();
    return root;
}

std::string FileName(int i, char last)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.tx%c", i, last);
    return name;
}

// Text of the kind a product's files hold, different in each file.
std::string Content(int i)
{
    static const char* const words[] = {"the ", "almanac ", "of ", "Keldowan ", "year ", "moon ", "feast ", "day ",
        "and ", "in ", "settings ", "window ", "=", "1994", "\r\n", "[Section]\r\n"};
    std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
    std::string text;
    while (text.size() < FileSize) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        text += words[state % 16];
    }
    text.resize(FileSize);
    return text;
}

struct Disks {
    fs::path files; // the product's files as they are, which cp copies
    fs::path plain; // a disk that holds them as they are
    fs::path szdd;  // a disk that holds them compressed
};

// The files of one count, and the two disks w16mkdisk makes of them.
const Disks& DisksOf(int count)
{
    static std::map<int, Disks> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    Disks d;
    const fs::path base = Root() / std::to_string(count);
    d.files = base / "files";
    d.plain = base / "plain";
    d.szdd = base / "szdd";
    fs::create_directories(d.files);
    std::ofstream plainScript(base / "plain.scr", std::ios::binary);
    std::ofstream szddScript(base / "szdd.scr", std::ios::binary);
    plainScript << "setname Bench\r\nsetpath \\bench\r\n";
    szddScript << "setname Bench\r\nsetpath \\bench\r\n";
    for (int i = 0; i < count; ++i) {
        std::ofstream(d.files / FileName(i, 't'), std::ios::binary) << Content(i);
        plainScript << "copy a:\\" << FileName(i, 't') << " %1\\" << FileName(i, 't') << "\r\n";
        szddScript << "copy a:\\" << FileName(i, '_') << " %1\\" << FileName(i, 't') << "\r\n";
    }
    plainScript.close();
    szddScript.close();
    for (const auto& [disk, script] : {std::pair{d.plain, base / "plain.scr"}, std::pair{d.szdd, base / "szdd.scr"}}) {
        if (!RunProgram({W16MKDISK_PATH, "--from", d.files.string(), "--out", disk.string(), "--script",
                script.string(), "--no-programs"})) {
            std::fprintf(stderr, "w16mkdisk could not make %s\n", disk.c_str());
            std::exit(1);
        }
    }
    return made.emplace(count, d).first->second;
}

// The hardware and the other load vary; the ratios between runs in one process are
// what counts. Each is the best of three repetitions.
std::map<std::string, double> SecondsPerRun;

std::string Key(const char* what, int count)
{
    return std::string(what) + " " + std::to_string(count);
}

// Every file there, whole: a run that failed a copy measures nothing.
bool Whole(const fs::path& destination, int count)
{
    std::error_code error;
    return fs::file_size(destination / FileName(count - 1, 't'), error) == FileSize
        && std::distance(fs::directory_iterator(destination, error), fs::directory_iterator()) == count;
}

// The processor time this process and its waited-for children have used, in seconds.
double ProcessorSeconds()
{
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime})
            seconds += static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    }
    return seconds;
}

// Times `body` into a fresh destination folder each round; the folder's removal
// and the check that every file arrived are not timed.
// Runs and times one round of `body` into an empty destination; nullopt when it
// failed or left files out.
template <class F>
std::optional<double> Round(F& body, const Disks& disks, const fs::path& destination, int count, double& processor)
{
    fs::remove_all(destination);
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = ProcessorSeconds();
    if (!body(disks, destination))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    processor += ProcessorSeconds() - startProcessor;
    if (!Whole(destination, count))
        return std::nullopt;
    return seconds;
}

bool CopyWithCp(const Disks& d, const fs::path& to)
{
    return RunProgram({"cp", "-r", d.files.string(), to.string()});
}

// With a `peer`, each round of `body` follows one of the peer, timed apart: the
// two then share every burst of the machine's other load, and their ratio is
// printed beside the one of separate runs.
template <class F>
void Timed(benchmark::State& state, const char* what, F&& body, bool (*peer)(const Disks&, const fs::path&) = nullptr)
{
    const int count = static_cast<int>(state.range(0));
    const Disks& disks = DisksOf(count);
    const fs::path destination = Root() / "home" / "bench";
    double total = 0;
    double processor = 0;
    double peerTotal = 0;
    double peerProcessor = 0;
    const w16::FolderLookupCounts before = w16::FolderLookups();
    for (auto _ : state) {
        std::optional<double> peerSeconds = peer ? Round(peer, disks, destination, count, peerProcessor) : 0.0;
        if (!peerSeconds) {
            state.SkipWithError((std::string(what) + ": its peer failed").c_str());
            return;
        }
        peerTotal += *peerSeconds;
        std::optional<double> seconds = Round(body, disks, destination, count, processor);
        if (!seconds) {
            state.SkipWithError((std::string(what) + " failed or left files out").c_str());
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
    }
    fs::remove_all(destination);
    if (peer) {
        const double peerPerRun = peerTotal / static_cast<double>(state.iterations());
        auto [entry, first] = SecondsPerRun.try_emplace(Key(what, count) + " peer", peerPerRun);
        if (!first)
            entry->second = std::min(entry->second, peerPerRun);
    }
    // The best of the repetitions: a burst of the machine's other load only ever slows a run.
    const double perRun = total / static_cast<double>(state.iterations());
    auto [entry, first] = SecondsPerRun.try_emplace(Key(what, count), perRun);
    if (!first)
        entry->second = std::min(entry->second, perRun);
    state.counters["us/file"] = 1e6 * perRun / count;
    // The share of the time spent working: far below 1, the run waited (for the
    // disk, for a processor the other load held) rather than did more work.
    state.counters["busy"] = total > 0 ? processor / total : 0;
    // Where the case-blind lookups of new names were answered: a read of the
    // folder for each would make the copies quadratic again.
    const w16::FolderLookupCounts after = w16::FolderLookups();
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["indexed"] = static_cast<double>(after.indexed - before.indexed) / rounds;
    state.counters["read"] = static_cast<double>(after.read - before.read) / rounds;
    state.counters["built"] = static_cast<double>(after.built - before.built) / rounds;
    state.counters["overflows"] = static_cast<double>(after.overflows - before.overflows);
}

// The installer's main pass over a disk, as it runs in the program: the
// current directory on the disk (drive a:), the destination on c:.
bool Install(const fs::path& disk)
{
    std::error_code error;
    fs::current_path(disk, error);
    if (error)
        return false;
    setenv("W16_DRIVE_A", disk.c_str(), 1);
    w16::ResetDriveTable();
    SetupScriptEffects = {};
    SetupScriptEffects.CopyExpandedFile = CopyExpandedFile;
    // As the main box does once the user has accepted the destination.
    CreateDirectoryChain("c:\\bench\\");
    int result = RunSetupScript(nullptr, "c:\\bench", "c:\\windows");
    fs::current_path(Root());
    return result == 1;
}

void BM_InstallPlain(benchmark::State& state)
{
    Timed(
        state, "install plain", [](const Disks& d, const fs::path&) { return Install(d.plain); }, CopyWithCp);
}

void BM_InstallSzdd(benchmark::State& state)
{
    Timed(state, "install SZDD", [](const Disks& d, const fs::path&) { return Install(d.szdd); });
}

void BM_CpR(benchmark::State& state)
{
    Timed(state, "cp -r", CopyWithCp);
}

// libmspack's SZDD expander over every compressed file of the disk.
void BM_MspackExpand(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
    Timed(state, "libmspack", [&](const Disks& d, const fs::path& to) {
        fs::create_directories(to);
        for (int i = 0; i < count; ++i) {
            const std::string in = (d.szdd / FileName(i, '_')).string();
            const std::string out = (to / FileName(i, 't')).string();
            if (decompressor->decompress(decompressor, in.c_str(), out.c_str()) != MSPACK_ERR_OK)
                return false;
        }
        return true;
    });
    mspack_destroy_szdd_decompressor(decompressor);
}

void Counted(benchmark::internal::Benchmark* b)
{
    for (int count : Counts)
        b->Arg(count);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_InstallPlain)->Apply(Counted);
BENCHMARK(BM_CpR)->Apply(Counted);
BENCHMARK(BM_InstallSzdd)->Apply(Counted);
BENCHMARK(BM_MspackExpand)->Apply(Counted);

void PrintRatio(const std::string& what, const std::string& slow, const std::string& fast)
{
    if (SecondsPerRun.contains(slow) && SecondsPerRun.contains(fast))
        std::printf("%-56s %.2f\n", what.c_str(), SecondsPerRun[slow] / SecondsPerRun[fast]);
}

// How much more a file costs among `large` files than among `small`: 1 is linear.
void PrintGrowth(const char* what, int small, int large)
{
    const std::string a = Key(what, small), b = Key(what, large);
    if (SecondsPerRun.contains(a) && SecondsPerRun.contains(b))
        std::printf("%-56s %.2f\n",
            (std::string(what) + ": time per file at " + std::to_string(large) + " / at " + std::to_string(small))
                .c_str(),
            (SecondsPerRun[b] / large) / (SecondsPerRun[a] / small));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setenv("HOME", (Root() / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n");
    for (int count : Counts) {
        PrintRatio("install plain / cp -r, " + std::to_string(count) + " files", Key("install plain", count),
            Key("cp -r", count));
        PrintRatio("install plain / cp -r in turn, " + std::to_string(count) + " files", Key("install plain", count),
            Key("install plain", count) + " peer");
        PrintRatio("install SZDD / libmspack, " + std::to_string(count) + " files", Key("install SZDD", count),
            Key("libmspack", count));
    }
    PrintGrowth("install plain", Counts[0], Counts[4]);
    PrintGrowth("install SZDD", Counts[0], Counts[4]);
    PrintGrowth("cp -r", Counts[0], Counts[4]);
    std::error_code error;
    fs::remove_all(Root(), error);
    return 0;
}
