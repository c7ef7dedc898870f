// Fuzz target: the line scanner of the output forwarding, driven as the read
// loop drives it, against a byte-at-a-time model of where lines end.
#include <routines/line_scan.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using routines::line_buffer_size;
using routines::line_piece_size;
using Lines = std::vector<std::string>;

void require(bool condition) {
    if (!condition) std::abort();
}

// The rule, one byte at a time: LF ends a line, and a CR just before it goes
// with it; neither is sent. A text that fills a message goes out as it
// stands once the next byte shows that the line goes on; a line end right
// after it ends the line without a message of its own, so a line of exactly
// one message and its line end are one message.
class ModelScanner {
public:
    void take(char byte) {
        if (byte == '\n') {
            if (line_.ends_with('\r')) line_.pop_back();
            if (!line_.empty() || !cut_) lines_.push_back(line_);
            line_.clear();
            cut_ = false;
            return;
        }
        if (line_.size() == line_piece_size) {
            lines_.push_back(line_);
            line_.clear();
            cut_ = true;
        }
        line_ += byte;
    }
    void finish() {
        if (!line_.empty()) lines_.push_back(line_);
    }
    const Lines& lines() const { return lines_; }

private:
    std::string line_;
    bool cut_ = false;  // the line so far has gone out in whole messages
    Lines lines_;
};

// The writes a child makes: short ones, long runs of one byte (so that lines
// longer than a message are as easy to reach as short ones), and the points
// at which a write ends and the reader gets what it holds.
std::vector<std::string> writes_of(FuzzedDataProvider& input) {
    std::vector<std::string> writes(1);
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
            writes.back() += input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 64));
            break;
        case 2: {
            const char c = input.ConsumeIntegral<char>();
            writes.back().append(input.ConsumeIntegralInRange<size_t>(1, line_piece_size + 8), c);
            break;
        }
        default:
            writes.emplace_back();
        }
    }
    return writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::vector<std::string> writes = writes_of(input);
    ModelScanner whole;
    for (const std::string& w : writes)
        for (char c : w) whole.take(c);
    whole.finish();

    static uint8_t line[line_buffer_size];
    Lines sent;
    auto send = [&sent](const uint8_t* text, size_t length) {
        sent.emplace_back(reinterpret_cast<const char*>(text), length);
    };
    ModelScanner so_far;
    size_t checked = 0;  // lines of `sent` already compared with the whole output's
    routines::LineState state{};
    for (const std::string& w : writes) {
        for (size_t done = 0; done < w.size();) {
            const size_t n = std::min<size_t>(line_buffer_size - state.carried, w.size() - done);
            std::memcpy(line + state.carried, w.data() + done, n);
            for (size_t k = 0; k < n; ++k) so_far.take(w[done + k]);
            done += n;
            routines::scan_lines(line, state, n, send);
            require(state.carried <= line_piece_size);
            // Every line whose end has been read is out, and nothing is
            // sent that the whole output would not give.
            require(so_far.lines().size() <= sent.size() && sent.size() <= whole.lines().size());
            for (; checked < sent.size(); ++checked) require(sent[checked] == whole.lines()[checked]);
        }
    }
    routines::finish_lines(line, state, send);
    require(sent == whole.lines());
    return 0;
}
