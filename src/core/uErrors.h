#pragma once
// Errors that end a command. Whatever a handler raises travels up to the
// general error handling, which shows the text in the error box and lets the
// program go on (see RunGuarded in the widget layer).

#include <QString>
#include <exception>

class ERaffleError : public std::exception {
public:
    explicit ERaffleError(QString message, QString detail = QString())
        : FMessage(std::move(message)), FDetail(std::move(detail)), FUtf8(FMessage.toUtf8())
    {
    }
    const char* what() const noexcept override { return FUtf8.constData(); }
    const QString& Message() const noexcept { return FMessage; }
    // What lies behind the message in the words of the part that failed
    // (the database engine's own text, say), for a "details" view; often empty.
    const QString& Detail() const noexcept { return FDetail; }
    // The type name shown by windows that name the error's kind.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

private:
    QString FMessage;
    QString FDetail;
    QByteArray FUtf8;
};

// A text that does not convert to a number or a colour.
class EConvertError : public ERaffleError {
public:
    using ERaffleError::ERaffleError;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// A database that cannot be opened, keyed or queried.
class ESQLiteException : public ERaffleError {
public:
    explicit ESQLiteException(QString message, int code = 0) : ERaffleError(std::move(message)), FCode(code) {}
    QString ClassName() const override { return QStringLiteral("ESQLiteException"); }
    // The engine's result code; 0 when the error is not the engine's own.
    int ErrorCode() const noexcept { return FCode; }

private:
    int FCode;
};

// A file that cannot be created, written or read.
class EInOutError : public ERaffleError {
public:
    using ERaffleError::ERaffleError;
    QString ClassName() const override { return QStringLiteral("EInOutError"); }
};

// A picture file that cannot be decoded.
class EInvalidGraphic : public ERaffleError {
public:
    using ERaffleError::ERaffleError;
    QString ClassName() const override { return QStringLiteral("EInvalidGraphic"); }
};
