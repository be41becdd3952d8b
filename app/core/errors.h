#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the system is an exception whose message is the Spanish
// text shown to the user. what() gives it as UTF-8, text() as a QString.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// An operation called while the system is in a state that does not allow it
// (for example the database not yet open).
class StateError : public AppError {
public:
    using AppError::AppError;
};

// An argument that the operation refuses (an empty cart, a bad value).
class ArgumentError : public AppError {
public:
    using AppError::AppError;
};

// A failure of the SQLite engine (a constraint, a broken statement). Its
// text is a Spanish sentence for the user; the engine's own message and the
// statement are kept apart in detail(), for the log only.
class SqlError : public AppError {
public:
    using AppError::AppError;
    SqlError(const QString& text, const QString& detail, int code = 0)
        : AppError(text), m_detail(detail), m_code(code)
    {
    }
    QString detail() const { return m_detail; }
    // The engine's (extended) result code; 0 when not the engine's.
    int code() const { return m_code; }

private:
    QString m_detail;
    int m_code = 0;
};

// The request did not reach the server or no answer came back in time.
class TransportError : public AppError {
public:
    using AppError::AppError;
};

// Returns the user-facing text of any exception.
inline QString errorText(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromUtf8(e.what());
}
