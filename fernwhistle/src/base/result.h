#pragma once
// Errors as values: every fallible operation answers a Result.
#include <expected>
#include <string>
#include <utility>

namespace fwh {

// What a caller can decide by. Most errors are only passed on or reported, and
// their message is for people; a kind is named here only when some caller acts
// on it.
enum class ErrorKind {
    Failed,        // nothing a caller tells apart
    AccessDenied,  // the system refused the right; another place may still do
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Failed;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error{std::move(message), kind});
}

}  // namespace fwh
