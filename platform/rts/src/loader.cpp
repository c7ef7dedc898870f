// The loader: files found on the search path, loaded once each with
// RTLD_NOW | RTLD_GLOBAL (libcob under them lazily, see cobol.h), and the
// entries that loaded objects define.
#include "loader.h"

#include "cobol.h"
#include "names.h"
#include "own_symbols.h"
#include "search_path.h"

#include <cctype>
#include <deque>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <sys/stat.h>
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
        const char* why = ::dlerror();
        return Outcome<LoadedObject>::failure("cannot load " + path + ": " +
                                              (why != nullptr ? why : "unknown reason"));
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

enum class Found { nothing, directory, file };

Found look(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Found::nothing;
    return S_ISDIR(st.st_mode) ? Found::directory : Found::file;
}

// Picks the first file among the candidates. A directory is no program, so a
// directory named like one (a build folder "hello" beside hello.so) gives way
// to a later candidate; it is still taken when nothing else exists, so that
// the error names it and says why it cannot be loaded.
class FirstFile {
public:
    bool offer(std::string candidate) {
        Found found = look(candidate);
        if (found == Found::file) {
            chosen_ = std::move(candidate);
            return true;
        }
        if (found == Found::directory && fallback_.empty()) fallback_ = std::move(candidate);
        return false;
    }
    std::optional<std::string> result() const {
        if (!chosen_.empty()) return chosen_;
        if (!fallback_.empty()) return fallback_;
        return std::nullopt;
    }

private:
    std::string chosen_;
    std::string fallback_;
};

// The forms of a name: as written, with .so, and (not for a library) as the
// module libNAME.so beside it.
std::vector<std::string> forms(std::string_view name, bool library) {
    std::string written(name);
    std::vector<std::string> result{written, written + ".so"};
    if (!library) {
        size_t slash = name.rfind('/');
        std::string directory(slash == std::string_view::npos ? "" : name.substr(0, slash + 1));
        std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
        result.push_back(directory + "lib" + last + ".so");
    }
    return result;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The first existing candidate: a nearer directory wins over a later form.
Outcome<std::string> find_file(std::string_view name, bool library) {
    std::vector<std::string> names = forms(name, library);
    FirstFile first;
    if (name.find('/') != std::string_view::npos) {
        for (const std::string& candidate : names)
            if (first.offer(candidate)) break;
        if (auto found = first.result()) return *found;
        return Outcome<std::string>::failure("not found: no file " + joined(names));
    }
    std::vector<std::string> directories = search_directories();
    for (const std::string& directory : directories)
        for (const std::string& form : names)
            if (first.offer(directory + "/" + form)) return *first.result();
    if (auto found = first.result()) return *found;
    return Outcome<std::string>::failure("not found: no entry of that name and no file " +
                                         joined(names) + " in " + joined(directories));
}

std::string with_case(std::string_view text, int (*convert)(int)) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<Target> find_loaded_entry(std::string_view name) {
    uint32_t hash = symbol_hash(name);
    LoadedObjects& l = loaded();
    std::shared_lock lock(l.mutex);
    for (const LoadedObject& object : l.objects) {
        if (void* address = own_function(object, name, hash)) {
            Target target;
            target.address = address;
            target.cobol = object.cobol;
            return target;
        }
    }
    return std::nullopt;
}

Outcome<Target> resolve_file(std::string_view name) {
    bool library = ends_with_ignoring_case(name, ".lbr");
    Outcome<std::string> path = find_file(name, library);
    if (!path) return Outcome<Target>::failure(path.reason());
    Outcome<LoadedObject> object = load(*path);
    if (!object) return Outcome<Target>::failure(object.reason());

    Target target;
    target.cobol = object->cobol;
    target.kind = library ? TargetKind::library : TargetKind::module;
    if (library) return target;
    std::string_view base = base_name(name);
    if (base.empty()) return target;
    for (const std::string& entry : {std::string(base), with_case(base, ::toupper),
                                     with_case(base, ::tolower)}) {
        if (void* address = own_function(*object, entry, symbol_hash(entry))) {
            target.kind = TargetKind::program;
            target.address = address;
            return target;
        }
    }
    return target;
}

}  // namespace rts
