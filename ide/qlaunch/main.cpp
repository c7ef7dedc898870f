// qlaunch: one launch through the launcher, as an IDE makes it, from the
// command line.
#include "dap_session.h"
#include "options.h"
#include "serve.h"
#include "stop.h"

#include <quendar_ide/events.h>
#include <quendar_ide/json.h>
#include <quendar_ide/launch.h>
#include <quendar_ide/lines.h>
#include <quendar_ide/request.h>

#include <win32/kernel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Exit codes of qlaunch's own failures, apart from any launcher's.
constexpr int usage_error = 2;
constexpr int launch_error = 125;

std::string directory_of_self() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

quendar_ide::Result<std::vector<uint8_t>> read_file(const std::string& path) {
    // stdio rather than a file stream: a stream's read error (a directory
    // given as the file, say) is an exception, which ended qlaunch by abort.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (in != nullptr) {
        uint8_t chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (!failed) return bytes;
    }
    return quendar_ide::Result<std::vector<uint8_t>>::failure("cannot read " + path + ": " +
                                                              std::strerror(errno));
}

quendar_ide::Result<quendar_ide::LaunchSpec> spec_of(const qlaunch::Options& o) {
    using R = quendar_ide::Result<quendar_ide::LaunchSpec>;
    quendar_ide::LaunchSpec spec;
    spec.launcher = o.launcher ? *o.launcher : directory_of_self() + "/wexec";
    spec.report = o.report;
    spec.reply_size = o.reply_size;
    spec.warm = o.warm;
    if (o.request_file || o.raw_block_file) {
        auto bytes = read_file(o.request_file ? *o.request_file : *o.raw_block_file);
        if (!bytes) return R::failure(bytes.error());
        spec.request = std::move(*bytes);
        spec.raw = o.raw_block_file.has_value();
    } else {
        auto request = quendar_ide::build_request(
            {.program = o.program, .words = o.words, .libraries = o.libraries, .hook = o.hook,
             .link = o.link});
        if (!request) return R::failure(request.error());
        spec.request = std::move(*request);
    }
    return spec;
}

void write_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One event on its line, at once: an editor shows what it reads as it comes.
void write_event(const std::string& event) {
    write_out(event);
    write_out("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    auto options = qlaunch::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fprintf(stderr, "qlaunch: %s\n%s", options.error().c_str(), qlaunch::usage);
        return usage_error;
    }
    if (options->help || options->version) {
        if (options->help) std::printf("%s%s", qlaunch::usage, qlaunch::help);
        if (options->version) std::printf("qlaunch %s\n", QUENDAR_VERSION);
        return 0;
    }
    if (options->serve) {
        return qlaunch::start_server(options->launcher ? *options->launcher : directory_of_self() + "/wexec");
    }
    if (options->dap) {
        return qlaunch::serve_dap(options->launcher ? *options->launcher : directory_of_self() + "/wexec");
    }
    auto spec = spec_of(*options);
    if (!spec) {
        std::fprintf(stderr, "qlaunch: %s\n", spec.error().c_str());
        return usage_error;
    }
    spec->cancel = qlaunch::install_stop_signals();
    // On a terminal, its interrupt key reaches the launcher and everything
    // it started already, and a launcher in a group of its own could not
    // read the terminal. Elsewhere a stop must reach the commands it started.
    spec->own_group = !::isatty(STDIN_FILENO);
    // The launcher writes to the same output; ours must not be held back.
    std::fflush(stdout);

    quendar_ide::OutcomeJson report;
    quendar_ide::LineSplitter lines([&](std::string_view line) {
        if (options->events) {
            // Flushed once per piece read, not per line.
            write_out(quendar_ide::output_event(line));
            write_out("\n");
        } else {
            report.add_line(line);
        }
    });
    if (options->json || options->events) {
        spec->on_output = [&lines, &options](std::string_view bytes) {
            lines.add(bytes);
            if (options->events) std::fflush(stdout);
        };
    }
    if (options->events) {
        spec->on_started = [](uint32_t pid) { write_event(quendar_ide::started_event(pid)); };
        spec->on_completion = [](const quendar_ide::Completion& completion) {
            write_event(quendar_ide::completion_event(completion));
        };
    }
    auto outcome = quendar_ide::launch(*spec);
    if (!outcome) {
        std::fprintf(stderr, "qlaunch: %s\n", outcome.error().c_str());
        return launch_error;
    }
    if (outcome->signal != 0) {
        std::fprintf(stderr, "%s ended by signal %d (%s)\n", base_name(spec->launcher).c_str(),
                     outcome->signal, strsignal(outcome->signal));
    }
    lines.finish();
    if (options->events) {
        write_event(quendar_ide::exit_event(*outcome));
    } else if (options->json) {
        report.write(*outcome, write_out);
        write_out("\n");
    }
    std::fflush(stdout);
    return outcome->final_code();
}
