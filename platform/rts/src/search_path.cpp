// The search path of program files, libraries and modules, and the choice of
// the file a name stands for.
#include "search_path.h"

#include "local_file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace rts {

namespace {

// The current directory by its full name, so that messages name the file
// found there; "." when it has none (removed, or beyond PATH_MAX).
std::string current_directory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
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

std::optional<Ownership> ownership(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Ownership{st.st_uid, st.st_gid, st.st_mode};
}

// The file `path` found in the current directory `directory`, when it may be
// loaded.
Outcome<std::string> checked_local(std::string path, const std::string& directory) {
    std::optional<Ownership> file = ownership(path);
    std::optional<Ownership> folder = ownership(directory);
    std::string why = !file || !folder ? std::string("it cannot be examined")
                                       : local_file_refusal(*file, *folder, current_loader());
    if (why.empty()) return path;
    return Outcome<std::string>::unusable("refused " + path +
                                          ", found in the current directory: " + why);
}

}  // namespace

const std::string& executable_directory() {
    static const std::string* directory = [] {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
        size_t slash = path.rfind('/');
        return new std::string(slash == std::string::npos ? std::string() : path.substr(0, slash));
    }();
    return *directory;
}

std::vector<std::string> search_directories() {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("QUENDAR_PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            if (!dir.empty()) directories.emplace_back(dir);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    const std::string& exe = executable_directory();
    if (!exe.empty()) {
        directories.push_back(exe);
        directories.push_back(exe + "/../lib/quendar");
    }
    directories.push_back(current_directory());
    return directories;
}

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
    const std::string& local = directories.back();
    for (const std::string& directory : directories) {
        for (const std::string& form : names) {
            if (!first.offer(directory + "/" + form)) continue;
            if (&directory == &local) return checked_local(*first.result(), directory);
            return *first.result();
        }
    }
    if (auto found = first.result()) return *found;
    return Outcome<std::string>::failure("not found: no entry of that name and no file " +
                                         joined(names) + " in " + joined(directories));
}

}  // namespace rts
