// Fuzz target: the splitting of a command line into argv, against its model:
// words quoted by the C run-time's rules and joined split back into
// themselves, whatever the words hold.
#include "command_line.h"
#include "../tests/support/command_line_quote.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Argv = std::vector<std::string>;
using win32::detail::split_command_line;

void require(bool condition) {
    if (!condition) std::abort();
}

bool has_blank(const std::string& word) { return word.find_first_of(" \t") != std::string::npos; }

// The program name has no escapes: it can hold no quote, and is quoted
// whole when it holds a blank or is empty.
std::string quote_program(const std::string& word) {
    return word.empty() || has_blank(word) ? "\"" + word + "\"" : word;
}

std::string join(const Argv& argv, const std::string& separator) {
    std::string line = quote_program(argv.at(0));
    for (size_t i = 1; i < argv.size(); ++i) line += separator + test_support::quote_word(argv[i]);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string separator = input.ConsumeBool() ? " " : "\t \t";

    // Words of any bytes; the program name without quotes, as a split
    // never gives one.
    Argv words;
    std::string program = input.ConsumeRandomLengthString(64);
    std::erase(program, '"');
    words.push_back(program);
    for (int i = input.ConsumeIntegralInRange(0, 8); i > 0; --i)
        words.push_back(input.ConsumeRandomLengthString(64));
    require(split_command_line(join(words, separator)) == words);

    // Any line: what it splits into, quoted again, splits into the same.
    const std::string line = input.ConsumeRemainingBytesAsString();
    const Argv argv = split_command_line(line);
    require(!argv.empty() && argv[0].find('"') == std::string::npos);
    require(split_command_line(join(argv, separator)) == argv);
    return 0;
}
