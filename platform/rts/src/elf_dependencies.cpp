// Reading the dynamic section of an object file: its program headers, the
// PT_DYNAMIC segment, and the names DT_NEEDED points at in the string table.
// Every offset and size comes from the file, so each is checked before use.
#include "elf_dependencies.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rts {

namespace {

constexpr unsigned char native_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr size_t max_headers = 256;
constexpr size_t max_dynamic_entries = 4096;
constexpr size_t max_name = 4096;
constexpr uint64_t max_strings = uint64_t{1} << 20;  // far beyond any real table

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // True when all `size` bytes at `offset` were read.
    bool read(void* into, size_t size, uint64_t offset) const {
        auto* at = static_cast<char*>(into);
        while (size > 0) {
            ssize_t got = ::pread(fd_, at, size, static_cast<off_t>(offset));
            if (got <= 0) return false;
            at += got;
            size -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

    // Up to `size` bytes from the file's start; how many it gave.
    size_t read_start(void* into, size_t size) const {
        ssize_t got;
        do {
            got = ::pread(fd_, into, size, 0);
        } while (got < 0 && errno == EINTR);
        return got > 0 ? static_cast<size_t>(got) : 0;
    }

private:
    int fd_;
};

// The file offset of the address `address` in a loaded segment's file image.
std::optional<uint64_t> file_offset(const std::vector<ElfW(Phdr)>& headers, uint64_t address) {
    for (const ElfW(Phdr)& h : headers) {
        if (h.p_type == PT_LOAD && address >= h.p_vaddr && address - h.p_vaddr < h.p_filesz)
            return h.p_offset + (address - h.p_vaddr);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ElfDependencies> read_elf_dependencies(const std::string& path) {
    File file(path);
    if (!file.is_open()) return std::nullopt;
    // The header, and the program headers that linkers put right after it,
    // in one read: each read is a system call that the launch waits for.
    alignas(ElfW(Ehdr)) unsigned char start[1024];
    const size_t started = file.read_start(start, sizeof start);
    ElfW(Ehdr) header;
    if (started < sizeof header) return std::nullopt;
    std::memcpy(&header, start, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != native_class ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum > max_headers) {
        return std::nullopt;
    }
    std::vector<ElfW(Phdr)> headers(header.e_phnum);
    const size_t headers_size = headers.size() * sizeof(ElfW(Phdr));
    if (header.e_phoff <= started && headers_size <= started - header.e_phoff) {
        std::memcpy(headers.data(), start + header.e_phoff, headers_size);
    } else if (!file.read(headers.data(), headers_size, header.e_phoff)) {
        return std::nullopt;
    }

    std::vector<ElfW(Dyn)> dynamic;
    for (const ElfW(Phdr)& h : headers) {
        if (h.p_type != PT_DYNAMIC) continue;
        size_t count = h.p_filesz / sizeof(ElfW(Dyn));
        if (count == 0 || count > max_dynamic_entries) return std::nullopt;
        dynamic.resize(count);
        if (!file.read(dynamic.data(), count * sizeof(ElfW(Dyn)), h.p_offset)) return std::nullopt;
        break;
    }

    ElfDependencies result;
    std::vector<uint64_t> name_offsets;
    uint64_t strings_address = 0, strings_size = 0;
    for (const ElfW(Dyn)& entry : dynamic) {
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
            case DT_NEEDED: name_offsets.push_back(entry.d_un.d_val); break;
            case DT_STRTAB: strings_address = entry.d_un.d_ptr; break;
            case DT_STRSZ: strings_size = entry.d_un.d_val; break;
            case DT_RPATH:
            case DT_RUNPATH: result.own_search_path = true; break;
            default: break;
        }
    }
    if (name_offsets.empty()) return result;
    std::optional<uint64_t> strings = file_offset(headers, strings_address);
    uint64_t last = *std::max_element(name_offsets.begin(), name_offsets.end());
    if (!strings || last >= strings_size || last >= max_strings) return std::nullopt;
    // One read from the table's start to the end of its last name (at most
    // max_name bytes long), never past the table.
    std::string table(std::min<uint64_t>(strings_size, last + max_name), '\0');
    if (!file.read(table.data(), table.size(), *strings)) return std::nullopt;
    for (uint64_t offset : name_offsets) {
        size_t end = table.find('\0', offset);
        if (end == std::string::npos) return std::nullopt;
        result.needed.push_back(table.substr(offset, end - offset));
    }
    return result;
}

}  // namespace rts
