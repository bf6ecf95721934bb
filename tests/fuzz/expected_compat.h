/*
 * Defines a small std::unexpected and std::expected, with a void specialization, only under the
 * guard that follows. expected<T, E> keeps a variant whose index 0 holds the value and whose index
 * 1 holds the error, so operator bool just tests the index. expected<void, E> keeps only an
 * optional error, so an engaged optional means failure. value() aborts on an error instead of
 * throwing.
 */
#pragma once
// A small std::expected for the fuzzing compiler (clang 14), which cannot
// compile the standard library's own: it lacks conditionally trivial special
// members. Force-included ahead of everything in the fuzz build only; the
// real build uses the standard header.
#if defined(__clang__) && __clang_major__ < 16 && !defined(_GLIBCXX_EXPECTED)
#define _GLIBCXX_EXPECTED 1  // makes <expected> empty

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
public:
    // Excluding unexpected itself leaves copies and moves to the implicit constructors rather than
    // to this template.
    template <class G = E>
        requires(!is_same_v<remove_cvref_t<G>, unexpected> && is_constructible_v<E, G>)
    constexpr explicit unexpected(G&& error) : error_(std::forward<G>(error)) {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};
// Lets std::unexpected(e) deduce E from its argument without naming the type.
template <class E>
unexpected(E) -> unexpected<E>;

template <class T>
struct __is_unexpected : false_type {};
template <class E>
struct __is_unexpected<unexpected<E>> : true_type {};

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;

    constexpr expected()
        requires is_default_constructible_v<T>
        : state_(in_place_index<0>) {}
    // The constraints keep out in_place_t, another expected and any unexpected. As a result,
    // expected(unexpected(e)) reaches the error constructors below instead of trying to build a T.
    template <class U = T>
        requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
                 !__is_unexpected<remove_cvref_t<U>>::value && is_constructible_v<T, U>)
    constexpr expected(U&& value) : state_(in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    constexpr expected(const unexpected<G>& error) : state_(in_place_index<1>, error.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& error) : state_(in_place_index<1>, std::move(error).error()) {}

    constexpr bool has_value() const noexcept { return state_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr T& operator*() & { return std::get<0>(state_); }
    constexpr const T& operator*() const& { return std::get<0>(state_); }
    constexpr T&& operator*() && { return std::get<0>(std::move(state_)); }
    constexpr T* operator->() { return &std::get<0>(state_); }
    constexpr const T* operator->() const { return &std::get<0>(state_); }
    // The comma expression gives both branches the type T&; the second is never reached because
    // abort does not return.
    constexpr T& value() & { return has_value() ? **this : (std::abort(), **this); }
    constexpr const T& value() const& { return has_value() ? **this : (std::abort(), **this); }
    constexpr E& error() & { return std::get<1>(state_); }
    constexpr const E& error() const& { return std::get<1>(state_); }
    constexpr E&& error() && { return std::get<1>(std::move(state_)); }
    template <class U>
    constexpr T value_or(U&& other) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(other));
    }

private:
    // Access goes by index, not by type, so T and E may be the same type, as in
    // expected<std::string, std::string>.
    variant<T, E> state_;
};

template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // Default construction leaves error_ empty, which means success.
    constexpr expected() noexcept = default;
    template <class G>
    constexpr expected(const unexpected<G>& error) : error_(in_place, error.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& error) : error_(in_place, std::move(error).error()) {}

    constexpr bool has_value() const noexcept { return !error_.has_value(); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Does nothing; it lets *result compile for the void case.
    constexpr void operator*() const noexcept {}
    constexpr void value() const {
        if (!has_value()) std::abort();
    }
    constexpr E& error() & { return *error_; }
    constexpr const E& error() const& { return *error_; }
    constexpr E&& error() && { return std::move(*error_); }

private:
    optional<E> error_;
};

}  // namespace std

#endif
