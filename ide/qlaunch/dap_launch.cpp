// Turning a launch request's arguments into a launch.
#include "dap_launch.h"

#include <quendar_ide/request.h>

#include <sys/stat.h>

#include <map>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace qlaunch::dap {
namespace {

using Failure = quendar_ide::Result<LaunchArguments>;

// The strings of an array argument; false when it is not one.
bool strings_of(const Json& arguments, const char* name, std::vector<std::string>& out) {
    // An absent argument counts as correct and leaves out untouched, so the caller's default
    // stands. An explicit null is present and fails the type test below.
    if (!arguments.contains(name)) return true;
    const Json& value = arguments[name];
    if (!value.is_array()) return false;
    for (const Json& item : value) {
        if (!item.is_string()) return false;
        // Items before a wrong one have already been added when false is returned, so out is of
        // use only after true.
        out.push_back(item.get<std::string>());
    }
    return true;
}

// Same contract as strings_of: absent keeps the default, and a wrong type gives false without
// touching out.
bool string_of(const Json& arguments, const char* name, std::string& out) {
    if (!arguments.contains(name)) return true;
    if (!arguments[name].is_string()) return false;
    out = arguments[name].get<std::string>();
    return true;
}

// Only JSON true and false pass; 1 or "true" is a wrong type.
bool bool_of(const Json& arguments, const char* name, bool& out) {
    if (!arguments.contains(name)) return true;
    if (!arguments[name].is_boolean()) return false;
    out = arguments[name].get<bool>();
    return true;
}

// Our environment with the changes of an "env" object applied.
std::optional<std::vector<std::string>> environment_with(const Json& changes) {
    // Maps a name to its whole "NAME=value" entry, so a change replaces the inherited entry
    // instead of adding a second one. The result comes out sorted by name.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const auto& [name, value] : changes.items()) {
        // A name with "=" would be read back differently: "A=B" set to "c" makes "A=B=c", which is
        // A with the value "B=c".
        if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
        if (value.is_null()) {
            variables.erase(name);
        } else if (value.is_string()) {
            variables[name] = name + "=" + value.get<std::string>();
        } else {
            return std::nullopt;
        }
    }
    std::vector<std::string> entries;
    // The map is not used again, so its entries can be moved out.
    for (auto& [name, entry] : variables) entries.push_back(std::move(entry));
    return entries;
}

// stat follows symbolic links, so a link to a regular file counts and a directory does not.
bool is_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A program named by a path is looked for here, in the forms the launcher
// tries (as written, with .so, as libNAME.so), so that a mistyped path is a
// clear error before anything runs. A bare name is found by the launcher's
// own search, which reports a name it cannot find.
std::optional<std::string> missing_program(const std::string& program, const std::string& cwd) {
    // No value means there is nothing to report: the name is bare, or a file was found.
    if (program.find('/') == std::string::npos) return std::nullopt;
    // A relative path counts from the launch's directory: "bin/APP" with cwd "/work" is looked for
    // as "/work/bin/APP". Without cwd it counts from our own directory.
    std::string path = program[0] == '/' || cwd.empty() ? program : cwd + "/" + program;
    std::vector<std::string> names = {path};
    // "/p/APP.LBR" is also tried as "/p/APP"; the 4 is the length of the suffix.
    if (path.ends_with(".LBR")) names.push_back(path.substr(0, path.size() - 4));
    for (const std::string& name : names) {
        // A slash is certain here, because program has one and cutting ".LBR" cannot remove it.
        // "/p/APP" gives the candidates "/p/APP", "/p/APP.so" and "/p/libAPP.so".
        const size_t slash = name.rfind('/');
        for (const std::string& candidate :
             {name, name + ".so", name.substr(0, slash + 1) + "lib" + name.substr(slash + 1) + ".so"})
            if (is_file(candidate)) return std::nullopt;
    }
    return "program not found: no file " + path + " (nor with .so)";
}

}  // namespace

// Sets defaults, lets the arguments override them, then checks the file system and builds the
// request last. It starts nothing, and the first problem found is the one returned.
quendar_ide::Result<LaunchArguments> launch_arguments(const Json& arguments,
                                                      const std::string& launcher) {
    if (!arguments.is_object()) return Failure::failure("launch needs its arguments as an object");
    quendar_ide::RequestFields fields;
    LaunchArguments launch;
    quendar_ide::LaunchSpec& spec = launch.spec;
    spec.launcher = launcher;
    // Read only so that a wrong type is refused; the value is not passed on.
    bool no_debug = true;
    std::string input;
    if (!arguments.contains("program") || !arguments["program"].is_string() ||
        arguments["program"].get<std::string>().empty()) {
        return Failure::failure("launch needs \"program\": the program to run");
    }
    fields.program = arguments["program"].get<std::string>();
    struct Check {
        bool ok;
        const char* what;
    };
    // The braced list is evaluated completely, in order, before the loop starts. All these
    // arguments have therefore been read when the first failed check is reported.
    for (const Check& check : {
             Check{strings_of(arguments, "args", fields.words), "\"args\" must be a list of strings"},
             Check{string_of(arguments, "cwd", spec.directory), "\"cwd\" must be a string"},
             Check{strings_of(arguments, "libraries", fields.libraries),
                   "\"libraries\" must be a list of strings"},
             Check{string_of(arguments, "hook", fields.hook), "\"hook\" must be a string"},
             Check{bool_of(arguments, "link", fields.link), "\"link\" must be true or false"},
             Check{bool_of(arguments, "noDebug", no_debug), "\"noDebug\" must be true or false"},
             Check{string_of(arguments, "stdin", input), "\"stdin\" must be a file name"},
             Check{string_of(arguments, "launcher", spec.launcher), "\"launcher\" must be a path"},
         }) {
        if (!check.ok) return Failure::failure(check.what);
    }
    // Without "env" the spec's environment stays unset; an empty object gives a full copy of ours.
    if (arguments.contains("env")) {
        if (!arguments["env"].is_object()) return Failure::failure("\"env\" must be an object");
        spec.environment = environment_with(arguments["env"]);
        if (!spec.environment) {
            return Failure::failure("\"env\" maps variable names to strings, or to null to remove them");
        }
    }
    if (!spec.directory.empty()) {
        struct stat info;
        // This comes before the program check, which builds its paths on this directory.
        if (::stat(spec.directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return Failure::failure("\"cwd\" " + spec.directory + " is not a directory");
        }
    }
    if (auto missing = missing_program(fields.program, spec.directory)) return Failure::failure(*missing);
    // An empty file name is treated like an absent one, and the session then opens /dev/null.
    if (!input.empty()) launch.input_file = input;

    auto request = quendar_ide::build_request(fields);
    if (!request) return Failure::failure(request.error());
    spec.request = std::move(*request);
    return launch;
}

}  // namespace qlaunch::dap
