#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace kelora {

// A value or the user-facing error text that replaced it. Errors never travel as exceptions.
template <typename T> class Result {
public:
    static Result ok(T value) { return Result(std::move(value), {}); }
    static Result fail(QString error) { return Result(std::nullopt, std::move(error)); }

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    // By value, so that `for (x : f().value())` never walks a destroyed temporary.
    T value() && { return std::move(*m_value); }
    const QString& error() const { return m_error; }

private:
    Result(std::optional<T> v, QString e) : m_value(std::move(v)), m_error(std::move(e)) {}
    std::optional<T> m_value;
    QString m_error;
};

// For operations that succeed without a value.
struct Done {};
using Status = Result<Done>;
inline Status okStatus() {
    return Status::ok(Done{});
}

} // namespace kelora
