#pragma once
// Errors as values: every fallible platform operation answers a Result.
#include <expected>
#include <string>
#include <utility>

namespace fwh {

struct Error {
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace fwh
