// A value or the text of the error that prevented it: the one error type of
// the client library.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quendar_ide {

template <class T>
class Result {
public:
    // A success holding `value`.
    Result(T value) : value_(std::move(value)) {}
    // A failure described by `error`.
    static Result failure(std::string error) { return Result(std::move(error), 0); }

    // True when the result holds a value; value() and * may be used only then.
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    T* operator->() { return &*value_; }
    // What went wrong, naming the thing that failed; empty when ok().
    const std::string& error() const { return error_; }

private:
    Result(std::string error, int) : error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace quendar_ide
