#pragma once
// A ZIP archive with one entry of many gigabytes of zeros that takes a few megabytes: one
// megabyte of zeros deflated once (ending on a full flush, so the piece stands alone) and repeated,
// written without ever holding the whole entry. Small stored entries may come first.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace VelmoraBundle::test {

struct StoredEntry {
    std::string Name;
    std::string Content;
    unsigned Mode = 0644;
};

inline void WriteZipBomb(const std::filesystem::path& file, const std::vector<StoredEntry>& entries,
                         const std::string& bombName, std::uint32_t bombBytes) {
    constexpr std::uint32_t piece = 1 << 20;
    if (bombBytes % piece != 0) {
        throw std::invalid_argument("The bomb is a whole number of megabytes.");
    }
    const std::string zeros(piece, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string compressed(deflateBound(&stream, piece) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = piece;
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    deflate(&stream, Z_FULL_FLUSH);
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    const std::string finalBlock("\x03\x00", 2); // an empty last block
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), piece);
    uLong bombCrc = 0;
    for (std::uint32_t i = 0; i < bombBytes / piece; ++i) {
        bombCrc = crc32_combine(bombCrc, pieceCrc, piece);
    }
    const std::uint32_t bombCompressed =
        static_cast<std::uint32_t>(compressed.size() * (bombBytes / piece) + finalBlock.size());

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::uint32_t offset = 0;
    auto put16 = [&](std::string& text, unsigned value) {
        text += static_cast<char>(value & 0xff);
        text += static_cast<char>((value >> 8) & 0xff);
    };
    auto put32 = [&](std::string& text, std::uint32_t value) {
        put16(text, value & 0xffff);
        put16(text, value >> 16);
    };
    struct Written {
        std::string Name;
        std::uint32_t Crc, Compressed, Size, Offset, Mode;
        unsigned Method;
    };
    std::vector<Written> written;
    auto header = [&](const Written& w) {
        std::string text;
        put32(text, 0x04034b50);
        put16(text, 20);
        put16(text, 0);
        put16(text, w.Method);
        put16(text, 0);
        put16(text, 0x21); // 1980-01-01
        put32(text, w.Crc);
        put32(text, w.Compressed);
        put32(text, w.Size);
        put16(text, static_cast<unsigned>(w.Name.size()));
        put16(text, 0);
        text += w.Name;
        out << text;
        offset += static_cast<std::uint32_t>(text.size());
    };
    for (const StoredEntry& entry : entries) {
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.Content.data()),
                                             static_cast<uInt>(entry.Content.size())));
        const auto size = static_cast<std::uint32_t>(entry.Content.size());
        written.push_back({entry.Name, crc, size, size, offset, entry.Mode, 0});
        header(written.back());
        out << entry.Content;
        offset += size;
    }
    written.push_back(
        {bombName, static_cast<std::uint32_t>(bombCrc), bombCompressed, bombBytes, offset, 0644, 8});
    header(written.back());
    for (std::uint32_t i = 0; i < bombBytes / piece; ++i) {
        out << compressed;
    }
    out << finalBlock;
    offset += bombCompressed;

    const std::uint32_t directoryOffset = offset;
    std::string directory;
    for (const Written& w : written) {
        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // made on Unix, so the mode below counts
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, w.Method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, w.Crc);
        put32(directory, w.Compressed);
        put32(directory, w.Size);
        put16(directory, static_cast<unsigned>(w.Name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, (0100000u | w.Mode) << 16);
        put32(directory, w.Offset);
        directory += w.Name;
    }
    out << directory;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<unsigned>(written.size()));
    put16(end, static_cast<unsigned>(written.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, directoryOffset);
    put16(end, 0);
    out << end;
    if (!out) {
        throw std::runtime_error("Unable to write " + file.string());
    }
}

} // namespace VelmoraBundle::test
