// LZEXPAND: expanding a 30 MB compressed file with our decoder and with
// libmspack's, copying a plain file through CopyLZFile and with cp, and our
// compressor against mscompress; the ratios are printed after the run.
//
// The data are a fixed mix of text-like and binary-like blocks, written to a
// temporary directory once.
#include "lzexpand/lzexpand.h"
#include "lzexpand/szdd_compress.h"
#include "run_program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mspack.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;

namespace {

constexpr std::size_t DataSize = std::size_t{30} << 20;

std::vector<BYTE> MixedData()
{
    std::uint64_t state = 0x5EED;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    };
    static const char* const words[] = {"the ", "almanac ", "of ", "Keldowan ", "year ", "moon ", "feast ", "day ",
        "and ", "in ", "settings ", "window ", "=", "1994", "\r\n", "[Section]\r\n"};
    std::vector<BYTE> data;
    data.reserve(DataSize);
    while (data.size() < DataSize) {
        const std::size_t block = std::min<std::size_t>(65536, DataSize - data.size());
        const std::size_t end = data.size() + block;
        if (next() % 3 != 0) {
            while (data.size() < end) {
                const char* word = words[next() % 16];
                for (; *word && data.size() < end; ++word)
                    data.push_back(static_cast<BYTE>(*word));
            }
        } else {
            // Code-like: a small set of opcodes, operands and zero runs.
            while (data.size() < end) {
                const std::uint32_t r = next();
                if (r % 7 == 0)
                    data.insert(data.end(), std::min<std::size_t>(r % 32, end - data.size()), 0);
                else
                    data.push_back(static_cast<BYTE>(r % 5 == 0 ? r >> 8 : 0x80 + (r >> 8) % 24));
            }
        }
    }
    return data;
}

struct Files {
    fs::path dir;
    fs::path plain;
    fs::path compressed;
    std::size_t compressedSize = 0;
};

void Put(const fs::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> Get(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

const Files& TheFiles()
{
    static const Files files = [] {
        Files f;
        f.dir = fs::temp_directory_path() / ("w16-lz-bench-" + std::to_string(getpid()));
        fs::create_directories(f.dir);
        f.plain = f.dir / "mixed.bin";
        f.compressed = f.dir / "mixed.bi_";
        const std::vector<BYTE> data = MixedData();
        Put(f.plain, data);
        const std::vector<BYTE> compressed = CompressSzdd(data, 'n');
        Put(f.compressed, compressed);
        f.compressedSize = compressed.size();
        return f;
    }();
    return files;
}

// The hardware and the other load vary; the ratios between runs in one process are what counts.
std::map<std::string, double> SecondsPerRun;

void Record(benchmark::State& state, const std::string& name, double seconds)
{
    SecondsPerRun[name] = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(DataSize));
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

LONG CopyThroughLz(const fs::path& from, const fs::path& to)
{
    std::string source = from.string(), destination = to.string();
    const INT in = LZOpenFile(source.data(), nullptr, OF_READ);
    const INT out = LZOpenFile(destination.data(), nullptr, OF_CREATE | OF_WRITE);
    const LONG result = LZCopy(in, out);
    LZClose(in);
    LZClose(out);
    return result;
}

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

template <class F>
void Timed(benchmark::State& state, const std::string& name, F&& body)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError((name + " failed").c_str());
            return;
        }
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Record(state, name, total);
}

void BM_ExpandOurs(benchmark::State& state)
{
    const Files& f = TheFiles();
    const fs::path out = f.dir / "ours.out";
    Timed(state, "expand ours", [&] { return CopyThroughLz(f.compressed, out) == static_cast<LONG>(DataSize); });
}
BENCHMARK(BM_ExpandOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ExpandMspack(benchmark::State& state)
{
    const Files& f = TheFiles();
    const std::string in = f.compressed.string(), out = (f.dir / "mspack.out").string();
    msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
    Timed(state, "expand libmspack",
        [&] { return decompressor->decompress(decompressor, in.c_str(), out.c_str()) == MSPACK_ERR_OK; });
    mspack_destroy_szdd_decompressor(decompressor);
}
BENCHMARK(BM_ExpandMspack)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CopyOurs(benchmark::State& state)
{
    const Files& f = TheFiles();
    Timed(state, "copy ours",
        [&] { return CopyThroughLz(f.plain, f.dir / "copy.out") == static_cast<LONG>(DataSize); });
}
BENCHMARK(BM_CopyOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CopyCp(benchmark::State& state)
{
    const Files& f = TheFiles();
    Timed(state, "copy cp", [&] { return RunProgram({"cp", f.plain.string(), (f.dir / "cp.out").string()}); });
}
BENCHMARK(BM_CopyCp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CompressOurs(benchmark::State& state)
{
    const Files& f = TheFiles();
    Timed(state, "compress ours", [&] {
        Put(f.dir / "ours.bi_", CompressSzdd(Get(f.plain), 'n'));
        return true;
    });
}
BENCHMARK(BM_CompressOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

std::size_t MscompressSize = 0;

// mscompress takes about a minute for the file, so it runs once.
void BM_CompressMscompress(benchmark::State& state)
{
    if (!OnPath("mscompress")) {
        state.SkipWithError("mscompress is not installed (Debian's mscompress): no comparison with it");
        for (auto _ : state) {
        }
        return;
    }
    const Files& f = TheFiles();
    const fs::path output = f.plain.string() + "_";
    Timed(state, "compress mscompress", [&] {
        fs::remove(output);
        return RunProgram({"mscompress", f.plain.string()});
    });
    std::error_code error;
    MscompressSize = fs::file_size(output, error);
}
BENCHMARK(BM_CompressMscompress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatio(const char* what, const std::string& slow, const std::string& fast)
{
    if (SecondsPerRun.contains(slow) && SecondsPerRun.contains(fast))
        std::printf("%-48s %.2f\n", what, SecondsPerRun[slow] / SecondsPerRun[fast]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n");
    PrintRatio("expand: libmspack's time / ours", "expand libmspack", "expand ours");
    PrintRatio("plain copy: CopyLZFile's time / cp's", "copy ours", "copy cp");
    PrintRatio("compress: mscompress's time / ours", "compress mscompress", "compress ours");
    if (MscompressSize > 0)
        std::printf("%-48s %.4f (%zu / %zu bytes)\n", "compress: our size / mscompress's",
            static_cast<double>(TheFiles().compressedSize) / static_cast<double>(MscompressSize),
            TheFiles().compressedSize, MscompressSize);
    std::error_code error;
    fs::remove_all(TheFiles().dir, error);
    return 0;
}
