// A value or the reason there is none: the run-time's one error type inside
// the layer. Reasons are plain text because they end up in one message line.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rts {

template <class T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    static Outcome failure(std::string reason) { return Outcome(std::move(reason), 0); }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& reason() const { return reason_; }

private:
    Outcome(std::string reason, int) : reason_(std::move(reason)) {}
    std::optional<T> value_;
    std::string reason_;
};

}  // namespace rts
