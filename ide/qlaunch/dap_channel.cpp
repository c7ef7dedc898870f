// Reading and writing framed protocol messages.
#include "dap_channel.h"

#include <cerrno>
#include <charconv>
#include <poll.h>
#include <unistd.h>

namespace qlaunch::dap {
namespace {

// The blank line that closes a header. It can arrive split over two reads, so take() looks for it
// in the whole buffer, not in the newest bytes.
constexpr std::string_view header_end = "\r\n\r\n";
constexpr std::string_view length_field = "Content-Length:";
// Header bytes without their end beyond this are not a header.
constexpr size_t max_header = 4096;

// write() may take only part of the bytes, so the loop goes on with what is left. False can mean
// that some bytes are already out and a frame is cut short.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The length a header gives, or nothing. Bytes before the last
// "Content-Length:" are the rest of an earlier message whose length was
// wrong: the header starts there.
std::optional<size_t> content_length(std::string_view header) {
    // The last field wins: "Content-Length: 9{}Content-Length: 20" gives 20.
    const size_t at = header.rfind(length_field);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = header.substr(at + length_field.size());
    // When the field is the header's last line, find gives npos and substr keeps everything to the
    // end.
    value = value.substr(0, value.find("\r\n"));
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    size_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    // from_chars stops at the first character that is no digit, so "12x" fails on the end test,
    // "-5" and an overflowing number on ec.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 80)) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

}  // namespace

// Works in two states: in_body_ remembers that a header has been taken, so a body arriving in
// pieces only waits for its size.
FrameReader::Frame FrameReader::take() {
    if (!in_body_) {
        const size_t end = buffer_.find(header_end);
        if (end == std::string::npos) {
            if (buffer_.size() <= max_header) return {Status::idle};
            std::string problem = "no message header in \"" + shown(buffer_) + "...\"";
            // Three bytes stay, because the end mark may be half here: "\r\n\r" now and "\n" with
            // the next read.
            buffer_.erase(0, buffer_.size() - (header_end.size() - 1));
            return {Status::bad, {}, problem};
        }
        const std::string header = buffer_.substr(0, end);
        // The header goes before its length is judged, so a bad one is not met again by the next
        // call.
        buffer_.erase(0, end + header_end.size());
        const std::optional<size_t> length = content_length(header);
        if (!length) return {Status::bad, {}, "a message header without a Content-Length: \"" + shown(header) + "\""};
        if (*length > max_body) {
            return {Status::bad, {}, "a message of " + std::to_string(*length) +
                                         " bytes, more than the " + std::to_string(max_body) +
                                         " taken"};
        }
        body_length_ = *length;
        in_body_ = true;
    }
    if (buffer_.size() < body_length_) return {Status::idle};
    Frame frame{Status::message, buffer_.substr(0, body_length_)};
    buffer_.erase(0, body_length_);
    in_body_ = false;
    return frame;
}

// Buffered frames come out before any poll, since one read may bring several messages. The timeout
// starts anew after each read.
FrameReader::Frame FrameReader::next(int timeout_ms) {
    for (;;) {
        Frame frame = take();
        if (frame.status != Status::idle) return frame;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready <= 0) return {Status::idle};
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {Status::idle};
        if (n <= 0) return {Status::end};
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

bool FrameWriter::send(Json message) {
    std::vector<Json> one;
    one.push_back(std::move(message));
    return send(one);
}

bool FrameWriter::send(std::vector<Json>& messages) {
    std::lock_guard guard(lock_);
    if (broken_) return false;
    std::string frames;
    for (Json& message : messages) {
        // Overwrites the placeholder the message was built with. Numbering and writing happen
        // under one lock, so numbers go out in order.
        message["seq"] = seq_++;
        // Every text in a message is UTF-8 by the time it gets here;
        // "replace" keeps a stray byte from ever ending the adapter.
        const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The length counts bytes of the dumped text, not characters: "é" counts two.
        frames += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        frames += body;
    }
    // After a failed write the client may hold half a frame, so nothing more is sent on this
    // descriptor.
    broken_ = !write_all(fd_, frames);
    return !broken_;
}

}  // namespace qlaunch::dap
