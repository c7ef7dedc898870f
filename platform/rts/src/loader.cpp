// The loader: files found on the search path, loaded once each with
// RTLD_NOW | RTLD_GLOBAL (libcob under them lazily, see cobol.h), and the
// entries that loaded objects define.
#include "loader.h"

#include "cobol.h"
#include "names.h"
#include "own_symbols.h"
#include "search_path.h"

#include <deque>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace rts {

namespace {

struct LoadedObject {
    void* handle;
    const link_map* map;  // tells the object's own symbols from its dependencies'
    bool cobol;
    OwnSymbols symbols;
};

// Objects in load order. Never unloaded: entries found in them are cached.
struct LoadedObjects {
    std::shared_mutex mutex;
    std::deque<LoadedObject> objects;
};

LoadedObjects& loaded() {
    static auto* l = new LoadedObjects;
    return *l;
}

// The function `name` as the dynamic loader finds it in the object itself.
// dlsym on a handle also searches the object's dependencies (libc, libcob),
// whose functions are no entries of the object.
void* own_function_by_loader(const LoadedObject& object, const std::string& name) {
    void* symbol = ::dlsym(object.handle, name.c_str());
    if (symbol == nullptr) return nullptr;
    Dl_info info;
    void* map = nullptr;
    if (::dladdr1(symbol, &info, &map, RTLD_DL_LINKMAP) == 0 || map != object.map) return nullptr;
    void* symbol_entry = nullptr;
    if (::dladdr1(symbol, &info, &symbol_entry, RTLD_DL_SYMENT) == 0 || symbol_entry == nullptr)
        return nullptr;
    const auto* entry = static_cast<const ElfW(Sym)*>(symbol_entry);
    unsigned type = ELF64_ST_TYPE(entry->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC ? symbol : nullptr;
}

// The function `name` as the object itself defines it: from its own symbol
// table where it can be read, else through the dynamic loader.
void* own_function(const LoadedObject& object, std::string_view name, uint32_t hash) {
    bool indirect = false;
    if (object.symbols.usable()) {
        void* address = object.symbols.function(name, hash, &indirect);
        if (!indirect) return address;
    }
    return own_function_by_loader(object, std::string(name));
}

Outcome<LoadedObject> load(const std::string& path) {
    cobol_load_runtime_for(path);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        std::string why = error != nullptr ? error : "unknown reason";
        // cobc -x makes an executable, which no program can load.
        if (why.find("position-independent executable") != std::string::npos)
            why += " (a program built as an executable; build it with cobc -m)";
        return Outcome<LoadedObject>::unusable("cannot load " + path + ": " + why);
    }
    LoadedObject object{handle, nullptr, false, {}};
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0) {
        object.map = map;
        object.symbols = OwnSymbols(map);
    }
    // libcob is set up before any entry of the object can be found.
    object.cobol = ::dlsym(handle, "cob_init") != nullptr;
    if (object.cobol) cobol_attach(handle);

    LoadedObjects& l = loaded();
    std::unique_lock lock(l.mutex);
    for (const LoadedObject& known : l.objects) {
        if (known.handle == handle) {
            ::dlclose(handle);  // loaded before: drop the extra reference only
            return known;
        }
    }
    l.objects.push_back(object);
    return object;
}

}  // namespace

std::optional<Target> find_loaded_entry(std::string_view name) {
    // A COBOL program of a library is found by its PROGRAM-ID as well as by
    // the entry name cobc made of it.
    const std::string encoded = cobol_entry_name(name);
    LoadedObjects& l = loaded();
    std::shared_lock lock(l.mutex);
    for (std::string_view entry : {name, std::string_view(encoded)}) {
        uint32_t hash = symbol_hash(entry);
        for (const LoadedObject& object : l.objects) {
            if (void* address = own_function(object, entry, hash)) {
                Target target;
                target.address = address;
                target.cobol = object.cobol;
                return target;
            }
        }
        if (encoded == name) break;
    }
    return std::nullopt;
}

Outcome<Target> resolve_file(std::string_view name) {
    bool library = ends_with_ignoring_case(name, ".lbr");
    Outcome<std::string> path = find_file(name, library);
    // A file the search refused is there but must not be used: no other
    // search (libcob's looks in the current directory first) may load it.
    if (!path) return Outcome<Target>::failure_of(path);
    Outcome<LoadedObject> object = load(*path);
    if (!object) return Outcome<Target>::failure_of(object);

    Target target;
    target.cobol = object->cobol;
    target.kind = library ? TargetKind::library : TargetKind::module;
    if (object->map != nullptr) target.path = object->map->l_name;
    if (library) return target;
    std::string_view base = base_name(name);
    if (base.empty()) return target;
    for (const std::string& entry : program_entry_names(base)) {
        if (void* address = own_function(*object, entry, symbol_hash(entry))) {
            target.kind = TargetKind::program;
            target.address = address;
            return target;
        }
    }
    return target;
}

}  // namespace rts
