// The check of an update download against its release statement (its size and its SHA-256, read
// in pieces) against plainly reading the same file: how much the check adds before an archive is
// unpacked or an installer opened.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <random>

#include "bench/support/RatioReporter.h"
#include "child/UpdateSignature.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SigningKey.h"

using namespace VelmoraBundle;

namespace {

// A download of this size, of random (incompressible) bytes, with its signature.
struct Download {
    explicit Download(std::size_t size) {
        std::mt19937_64 random(7);
        std::string bytes(size, '\0');
        for (auto& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(file, std::ios::binary) << bytes;
        statement = test::SigningKey::Statement(bytes, "child", 1);
    }
    test::ScratchFolder scratch;
    std::filesystem::path file = scratch.Path / "payload.zip";
    test::SigningKey key;
    ReleaseStatement statement;
};

constexpr std::size_t downloadSize = 64 << 20;

void BaselineReadFile(benchmark::State& state) {
    static Download download(downloadSize);
    for (auto _ : state) {
        std::ifstream stream(download.file, std::ios::binary);
        std::string bytes(downloadSize, '\0');
        stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(downloadSize));
}

void VerifyDownload(benchmark::State& state) {
    static Download download(downloadSize);
    for (auto _ : state) {
        VerifyFileAgainstStatement(download.file, download.statement);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(downloadSize));
}

BENCHMARK(BaselineReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(VerifyDownload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        reporter.PrintRatios("BaselineReadFile", "reading the 64 MiB file");
    });
}
