#pragma once
// `TRY` and `TRY_ASSIGN`: passing a failed `std::expected` on to the caller
// as a statement, in standard C++. They work with any error type (our
// `Error`, the wire's `WireError`, ...) and need nothing else, so headers
// on hot paths can use them without the rest of types/error.h.

#include <expected>
#include <utility>

#define QM_CONCAT_INNER(a, b) a##b
#define QM_CONCAT(a, b) QM_CONCAT_INNER(a, b)

// TRY(expr);: returns the error of a failed result from the enclosing function.
#define TRY(expression)                                                    \
    do {                                                                   \
        auto&& qm_try_result = (expression);                               \
        if (!qm_try_result)                                                \
            return std::unexpected(std::move(qm_try_result).error());      \
    } while (false)

// TRY_ASSIGN(declaration, expr);: declares `declaration` in the enclosing
// scope holding the value of a successful result, or returns the error.
#define TRY_ASSIGN(declaration, expression)                                                 \
    auto QM_CONCAT(qm_try_assign_, __LINE__) = (expression);                                \
    if (!QM_CONCAT(qm_try_assign_, __LINE__))                                               \
        return std::unexpected(std::move(QM_CONCAT(qm_try_assign_, __LINE__)).error());     \
    declaration = std::move(*QM_CONCAT(qm_try_assign_, __LINE__))
