// Parsing qlaunch's command line.
#include "options.h"

#include <charconv>

namespace qlaunch {

// Reads the options in one pass, then checks which may go together. The later checks rely on `i`
// resting on the first argument the loop did not consume, so `i < args.size()` means a PROGRAM was
// given.
quendar_ide::Result<Options> parse_options(const std::vector<std::string>& args) {
    using R = quendar_ide::Result<Options>;
    Options o;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps past the marker, so a program name may begin with a dash: `-- -x` runs `-x`.
        if (a == "--") {
            ++i;
            break;
        }
        // Returns before the combination checks, and later arguments are not read; a wrong
        // argument before it still fails.
        if (a == "-h" || a == "--help") { o.help = true; return o; }
        if (a == "--version") { o.version = true; return o; }
        // The size test comes first because an empty argument has no first character to compare;
        // it also makes a lone `-` the PROGRAM.
        if (a.size() < 2 || a[0] != '-') break;
        if (a == "--no-link") { o.link = false; continue; }
        if (a == "--no-report") { o.report = false; continue; }
        if (a == "--json") { o.json = true; continue; }
        if (a == "--events") { o.events = true; continue; }
        if (a == "--warm") { o.warm = true; continue; }
        if (a == "--serve") { o.serve = true; continue; }
        if (a == "--dap") { o.dap = true; continue; }
        // Tested before the value is fetched, so an unknown option at the end is reported as
        // unknown, not as lacking a value.
        if (a != "--launcher" && a != "--lib" && a != "--hook" && a != "--request" &&
            a != "--raw-block" && a != "--reply-size") {
            return R::failure("unknown option " + a);
        }
        if (i + 1 >= args.size()) return R::failure(a + " needs a value");
        // The next argument is taken whatever it looks like: `--lib --json` names a library
        // `--json`.
        const std::string* v = &args[++i];
        if (a == "--launcher") o.launcher = *v;
        else if (a == "--lib") o.libraries.push_back(*v);
        else if (a == "--hook") o.hook = *v;
        else if (a == "--request") o.request_file = *v;
        else if (a == "--raw-block") o.raw_block_file = *v;
        else {
            uint32_t n = 0;
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            // Parsing stops at the first non-digit, so the end test is what refuses `12k`;
            // `4294967296` fails as out of range.
            if (ec != std::errc() || end != v->data() + v->size() || v->empty()) {
                return R::failure("--reply-size needs a number of bytes, not '" + *v + "'");
            }
            o.reply_size = n;
        }
    }
    if (o.request_file && o.raw_block_file) {
        return R::failure("--request and --raw-block exclude each other");
    }
    if (o.json && o.events) return R::failure("--json and --events exclude each other");
    if (o.serve) {
        if (i < args.size()) return R::failure("PROGRAM " + args[i] + " given with --serve");
        return o;
    }
    // The adapter's launches come from its client.
    if (o.dap) {
        if (i < args.size()) return R::failure("--dap takes no PROGRAM: its client names what to run");
        if (o.json || o.events || o.request_file || o.raw_block_file) {
            return R::failure("--dap goes with --launcher only");
        }
        return o;
    }
    // A request file names what to run itself: what would build a request
    // is refused rather than silently left unused.
    if (o.request_file || o.raw_block_file) {
        const char* given = o.request_file ? "--request" : "--raw-block";
        if (i < args.size()) {
            return R::failure("PROGRAM " + args[i] + " given with " + given);
        }
        // `link` starts true, so false here means `--no-link` was given.
        if (!o.libraries.empty() || !o.hook.empty() || !o.link) {
            return R::failure(std::string("--lib, --hook and --no-link do not go with ") + given);
        }
        return o;
    }
    if (i >= args.size()) return R::failure("no PROGRAM given");
    // Moves `i` past PROGRAM, so `prog --lib x` leaves `--lib` and `x` as words.
    o.program = args[i++];
    o.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return o;
}

}  // namespace qlaunch
