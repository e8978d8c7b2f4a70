#pragma once
// Errors as values.
//
// Anything that can fail for reasons outside our code (files, content, the
// wire, TLS, the window system) returns `Result<T>`, a `std::expected` whose
// error is an `Error`: a message plus the context it was found in. Context is
// added on the way out with `with_context`, innermost first, and shown
// outermost first: "loading sprite sheet: reading sprites/001.png: no such file".
//
// `TRY` and `TRY_ASSIGN` propagate failures as statements in standard C++.
// Every fallible function is declared [[nodiscard]], since libstdc++ 12 does
// not mark std::expected itself.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "types/try.h"

namespace qm {

struct Error {
    std::string message;              // What went wrong, innermost.
    std::vector<std::string> context; // What we were doing, innermost first.

    // The whole chain, outermost context first: "context: inner: message".
    std::string text() const;
};

template<typename T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message)
{
    return std::unexpected(Error { std::move(message), {} });
}

template<typename... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args)
{
    return std::unexpected(Error { fmt::format(format, std::forward<Args>(args)...), {} });
}

// On failure, appends `what` to the error's context chain; passes the
// result on either way.
template<typename T>
[[nodiscard]] Result<T> with_context(Result<T> result, std::string what)
{
    if (!result)
        result.error().context.push_back(std::move(what));
    return result;
}

} // namespace qm
