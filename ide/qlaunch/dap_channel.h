// The Debug Adapter Protocol's framing on a pair of descriptors: each message
// is a header ("Content-Length: N", CR LF, CR LF) and N bytes of JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qlaunch::dap {

using Json = nlohmann::ordered_json;

// Reads messages as they come from one descriptor.
class FrameReader {
public:
    // A body larger than this is refused: no client sends one, and a wrong
    // length must not make us hold gigabytes.
    static constexpr size_t max_body = 16 << 20;

    enum class Status { message, bad, idle, end };
    struct Frame {
        Status status;
        std::string body;     // a message's body
        std::string problem;  // what was wrong with a bad one
    };

    explicit FrameReader(int fd) : fd_(fd) {}

    // The next message, or `bad` for a header without a usable length (its
    // bytes are skipped up to the next header), or `idle` when nothing came
    // within `timeout_ms` (-1: no limit) or a signal came, or `end` when the
    // client closed its end.
    Frame next(int timeout_ms);

private:
    // A frame from what is buffered, or `idle` when more bytes are needed.
    Frame take();

    int fd_;
    std::string buffer_;
    size_t body_length_ = 0;  // of the message whose header has been taken
    bool in_body_ = false;
};

// Writes messages to one descriptor, from any thread, numbering them.
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}

    // Sends `message` with the next "seq"; false once the client is gone.
    bool send(Json message);
    // Sends each of `messages` likewise, in one write.
    bool send(std::vector<Json>& messages);

private:
    std::mutex lock_;
    int fd_;
    int64_t seq_ = 1;
    bool broken_ = false;
};

}  // namespace qlaunch::dap
