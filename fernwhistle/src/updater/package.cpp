// Update packages: their kind, and the installer they put on disk.
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/utf8_path.h"
#include "updater/updater.h"

namespace fwh::updater {

namespace {

// An empty or shorter package matches no prefix.
bool starts_with_bytes(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The file name after the last "/" or "\", which every archive tool uses as a
// folder separator.
std::string_view base_name(std::string_view entry_name) {
    // For example, "tools\sub/setup.exe" gives "setup.exe", and a name ending in a separator gives
    // an empty text.
    std::size_t slash = entry_name.find_last_of("/\\");
    return slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
}

// The text after the last ".", for names that have one not at their start.
std::string_view extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // ".msi" has no extension and "setup." has an empty one, so neither counts as an installer.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// A name that stays a plain file name inside the folder on every system.
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Rejects control characters below 0x20, ':' and both separators, which checks the whole
        // name and not only its ending.
        return static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '/' || c == '\\';
    });
}

// The stream is checked again after close, so a failure while flushing the last bytes is reported.
Result<> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail("could not create " + text::utf8_of(path));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return fail("could not write " + text::utf8_of(path));
    return {};
}

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which suits an archive opened read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

}  // namespace

Result<PackageKind> package_kind(std::span<const std::uint8_t> package) {
    // The checks run in this order against the first bytes, and the first match decides the kind.
    if (starts_with_bytes(package, {0x50, 0x4B, 0x03, 0x04}) || starts_with_bytes(package, {0x50, 0x4B, 0x05, 0x06}) ||
        starts_with_bytes(package, {0x50, 0x4B, 0x07, 0x08}) ||
        starts_with_bytes(package, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
        return PackageKind::Zip;
    if (starts_with_bytes(package, {0x4D, 0x5A})) return PackageKind::Executable;
    if (starts_with_bytes(package, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::Msi;
    return fail("the package is neither a zip archive, an executable installer nor an MSI package");
}

Result<ExtractedInstaller> extract_installer(std::span<const std::uint8_t> zip_archive,
                                             const std::filesystem::path& folder) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 flag tells libzip not to free the buffer, so zip_archive must stay alive while the
    // archive is open.
    zip_source_t* source = zip_source_buffer_create(zip_archive.data(), zip_archive.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return fail("could not read the zip archive");
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; a successful open
        // gives it to the archive.
        zip_source_free(source);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("the package is not a readable zip archive: " + message);
    }
    zip_error_fini(&error);

    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // The first entry whose extension is "exe" or "msi" is used and later ones are ignored. The
    // comparison is case-sensitive, so "SETUP.EXE" is passed over.
    for (zip_int64_t index = 0; index < entries; ++index) {
        const char* raw_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
        if (!raw_name) continue;
        std::string_view name(raw_name);
        // Folder entries end with '/' and hold no data.
        if (name.ends_with('/')) continue;  // a folder
        std::string_view file_name = base_name(name);
        std::string_view kind_text = extension(file_name);
        PackageKind kind;
        if (kind_text == "exe")
            kind = PackageKind::Executable;
        else if (kind_text == "msi")
            kind = PackageKind::Msi;
        else
            continue;
        // Only the base name is used, so no entry can write outside the folder.
        if (!is_plain_file_name(file_name))
            return fail("the archive's installer has an unusable name: " + std::string(name));

        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!entry) return fail("could not open " + std::string(name) + " in the zip archive");
        std::filesystem::path target = folder / text::path_from_utf8(file_name);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) return fail("could not create " + text::utf8_of(target));
        // The entry is copied in 64 KiB chunks until zip_fread returns 0. A negative count is a
        // read error.
        std::array<char, 64 * 1024> buffer;
        for (;;) {
            zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (read < 0) return fail("could not extract " + std::string(name) + " from the zip archive");
            if (read == 0) break;
            out.write(buffer.data(), static_cast<std::streamsize>(read));
            if (!out) return fail("could not write " + text::utf8_of(target));
        }
        out.close();
        if (!out) return fail("could not write " + text::utf8_of(target));
        // Returns at the first installer, and the deleters close the entry and the archive.
        return ExtractedInstaller{kind, target};
    }
    return fail("the zip archive holds no installer (.exe or .msi)");
}

// A zip package goes through extraction. Any other package is written whole as setup.msi or
// setup.exe, named by the kind read from its leading bytes.
Result<ExtractedInstaller> write_installer(std::span<const std::uint8_t> package, const std::filesystem::path& folder) {
    auto kind = package_kind(package);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == PackageKind::Zip) return extract_installer(package, folder);
    std::filesystem::path target = folder / (*kind == PackageKind::Msi ? "setup.msi" : "setup.exe");
    if (auto written = write_file(target, package); !written) return std::unexpected(written.error());
    return ExtractedInstaller{*kind, target};
}

}  // namespace fwh::updater
