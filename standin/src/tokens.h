#pragma once

// Signed tokens (JWT, HS256) and password hashes (PBKDF2-SHA-256, salted).

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace ostrel::standin {

using Json = nlohmann::ordered_json;

class TokenSigner {
public:
    // The key comes from OSTREL_STANDIN_TOKEN_SECRET when set, else from <data>/token-secret,
    // which is created with random bytes and owner-only permissions on first use.
    bool open(const QString& dataDir, QString* error);

    QString sign(const Json& claims) const;
    // The claims when the signature is good and "exp" lies after now; nullopt otherwise.
    std::optional<Json> verify(const QString& token, const QDateTime& now) const;

private:
    QByteArray m_key;
};

QString hashPassword(const QString& password, int iterations = 0);
bool verifyPassword(const QString& password, const QString& stored);
QString randomHex(int bytes);
QString randomDigits(int count);
QByteArray sha256Hex(const QByteArray& data);

} // namespace ostrel::standin
