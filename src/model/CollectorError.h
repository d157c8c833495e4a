#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace portsmith {

// The application's own error. Its description is exactly the carried message.
class CollectorError : public std::exception {
public:
    enum class Kind { MissingTool, OperationFailed };

    static CollectorError missingTool(const QString& message);
    static CollectorError operationFailed(const QString& message);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString errorDescription() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    CollectorError(Kind kind, const QString& message);

    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// An error of the platform layer (files, processes, registry files): not a
// CollectorError, but with a readable description of its own.
class PlatformError : public std::exception {
public:
    explicit PlatformError(const QString& description);

    QString errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The description to log after "ERROR: ": the message of our own errors, the
// platform's description otherwise.
QString errorDescription(const std::exception& error);

} // namespace portsmith
