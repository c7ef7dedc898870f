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
    // A failure where something was there but cannot be used (a file that
    // does not load), as against nothing being there at all.
    static Outcome unusable(std::string reason) {
        Outcome outcome(std::move(reason), 0);
        outcome.unusable_ = true;
        return outcome;
    }
    // The same failure, for a value of another type.
    template <class U>
    static Outcome failure_of(const Outcome<U>& other) {
        return other.unusable() ? unusable(other.reason()) : failure(other.reason());
    }

    explicit operator bool() const { return value_.has_value(); }
    bool unusable() const { return unusable_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& reason() const { return reason_; }

private:
    Outcome(std::string reason, int) : reason_(std::move(reason)) {}
    std::optional<T> value_;
    std::string reason_;
    bool unusable_ = false;
};

}  // namespace rts
