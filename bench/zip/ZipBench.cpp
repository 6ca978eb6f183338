// Unpacking an update archive with ExtractZip, which reads the whole archive once to check every
// entry before it writes anything, beside a bare libarchive extraction of the same archive in
// one pass as the baseline.
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/support/RatioReporter.h"
#include "child/ZipExtract.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipBuilder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// A child application's shape: many small web files and one large executable, text that
// compresses and bytes that do not.
struct Archive {
    test::ScratchFolder folder;
    fs::path file = folder.Path / "payload.zip";
    Archive() {
        std::mt19937 random(7);
        std::vector<test::ZipEntry> entries;
        for (int i = 0; i < 300; ++i) {
            std::string text;
            while (text.size() < 8 * 1024) {
                text += "<div class=\"row\">item " + std::to_string(random() % 1000) + "</div>\n";
            }
            entries.push_back(test::ZipFile("web/page" + std::to_string(i) + ".html", text));
        }
        std::string binary(8 * 1024 * 1024, '\0');
        for (char& byte : binary) {
            byte = static_cast<char>(random());
        }
        entries.push_back(test::ZipFile("server", binary, 0755));
        entries.push_back(test::ZipFile("application.json", "{\"version\":3}"));
        test::WriteZip(file, entries);
    }
};

Archive& archiveFile() {
    static Archive archive;
    return archive;
}

void bareExtract(const fs::path& file, const fs::path& folder) {
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                   archive_write_free);
    archive_read_support_format_zip(reader.get());
    archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024);
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_TIME);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        archive_entry_set_pathname(entry, (folder / archive_entry_pathname(entry)).c_str());
        archive_write_header(writer.get(), entry);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (archive_read_data_block(reader.get(), &block, &size, &offset) == ARCHIVE_OK) {
            archive_write_data_block(writer.get(), block, size, offset);
        }
        archive_write_finish_entry(writer.get());
    }
    archive_write_close(writer.get());
}

void BaselineBareExtract(benchmark::State& state) {
    const Archive& source = archiveFile();
    test::ScratchFolder target;
    for (auto _ : state) {
        bareExtract(source.file, target.Path);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(source.file)));
}

void CheckedExtractZip(benchmark::State& state) {
    const Archive& source = archiveFile();
    test::ScratchFolder target;
    for (auto _ : state) {
        ExtractZip(source.file, target.Path);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(source.file)));
}

BENCHMARK(BaselineBareExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckedExtractZip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        reporter.PrintRatios("BaselineBareExtract", "bare one-pass libarchive extraction");
    });
}
