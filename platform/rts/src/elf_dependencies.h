// The libraries an object file says it needs, read from the file itself
// before the dynamic loader sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rts {

struct ElfDependencies {
    std::vector<std::string> needed;  // DT_NEEDED names, in the file's order
    bool own_search_path = false;     // DT_RPATH or DT_RUNPATH present
};

// Nothing when `path` is no readable ELF object of this machine's word size
// or its dynamic section is damaged; loading the file then says why.
std::optional<ElfDependencies> read_elf_dependencies(const std::string& path);

}  // namespace rts
