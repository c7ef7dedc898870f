// The needed libraries read from object files laid out by hand: program
// headers where linkers put them (right after the file header) and where
// they may be (anywhere), and files cut short.
#include "elf_dependencies.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char strings[] = "\0libcob.so.4\0libc.so.6";

template <class T>
void put(std::vector<unsigned char>& file, size_t at, const T& value) {
    if (file.size() < at + sizeof value) file.resize(at + sizeof value);
    std::memcpy(file.data() + at, &value, sizeof value);
}

// An object whose two program headers (a load segment over the whole file
// and the dynamic section) start at `headers_at`, needing libcob.so.4 and
// libc.so.6; the dynamic section and strings follow the headers.
std::vector<unsigned char> object_with_headers_at(size_t headers_at) {
    std::vector<unsigned char> file;
    const size_t dynamic_at = headers_at + 2 * sizeof(ElfW(Phdr));
    const ElfW(Dyn) dynamic[] = {{DT_NEEDED, {1}},
                                 {DT_NEEDED, {13}},
                                 {DT_STRTAB, {dynamic_at + 5 * sizeof(ElfW(Dyn))}},
                                 {DT_STRSZ, {sizeof strings}},
                                 {DT_NULL, {0}}};
    const size_t strings_at = dynamic_at + sizeof dynamic;
    const size_t size = strings_at + sizeof strings;

    ElfW(Ehdr) header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_phoff = headers_at;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 2;
    put(file, 0, header);

    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    load.p_filesz = load.p_memsz = size;
    put(file, headers_at, load);
    ElfW(Phdr) dynamic_header{};
    dynamic_header.p_type = PT_DYNAMIC;
    dynamic_header.p_offset = dynamic_header.p_vaddr = dynamic_at;
    dynamic_header.p_filesz = dynamic_header.p_memsz = sizeof dynamic;
    put(file, headers_at + sizeof load, dynamic_header);
    put(file, dynamic_at, dynamic);
    put(file, strings_at, strings);
    return file;
}

std::string written(const std::vector<unsigned char>& bytes, size_t length, const std::string& name) {
    static const fs::path dir = test_support::make_scratch_dir("rts-elf");
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(length));
    return path;
}

TEST(ElfDependencies, ProgramHeadersAnywhereInTheFileAreRead) {
    // Right after the header, across the end of the first read, beyond it.
    for (size_t headers_at : {sizeof(ElfW(Ehdr)), size_t{1000}, size_t{5000}}) {
        std::vector<unsigned char> object = object_with_headers_at(headers_at);
        auto found = rts::read_elf_dependencies(written(object, object.size(), "whole.so"));
        ASSERT_TRUE(found) << headers_at;
        EXPECT_EQ(found->needed, (std::vector<std::string>{"libcob.so.4", "libc.so.6"})) << headers_at;
        EXPECT_FALSE(found->own_search_path);
    }
}

TEST(ElfDependencies, FilesCutShortReadAsNothing) {
    std::vector<unsigned char> object = object_with_headers_at(5000);
    // Within the header, before the program headers, within them.
    for (size_t length : {size_t{10}, size_t{3000}, size_t{5000 + 60}}) {
        EXPECT_FALSE(rts::read_elf_dependencies(written(object, length, "cut.so"))) << length;
    }
    EXPECT_FALSE(rts::read_elf_dependencies("/nonexistent/object.so"));
}

}  // namespace
