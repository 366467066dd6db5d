/*
 * Signs and checks JWTs with one HMAC key, and hashes passwords with a salted PBKDF2.
 * TokenSigner::open() has to succeed before sign() or verify(), since both use the key it loads;
 * verify() recomputes the signature that sign() appended and then looks at the claims. The
 * password functions share no state with the signer: a stored hash carries its own salt and
 * iteration count. Keys, salts, hex strings and digit codes are drawn from the system random
 * generator.
 */
#include "standin/src/tokens.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace ostrel::standin {

namespace {

// Used when hashPassword() gets zero or less. Changing it affects new hashes only, because older
// ones name their own count.
constexpr int kDefaultIterations = 60000;
constexpr auto kB64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The buffer starts uninitialized, so the loop has to write each byte; bounded(256) yields 0 to
// 255.
QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<char>(gen->bounded(256));
    }
    return out;
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not show where two values of equal length differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Qt takes the message first and the key second, the reverse of this helper.
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

} // namespace

bool TokenSigner::open(const QString& dataDir, QString* error) {
    const QByteArray fromEnv = qgetenv("OSTREL_STANDIN_TOKEN_SECRET");
    if (!fromEnv.isEmpty()) {
        m_key = fromEnv;
        return true;
    }
    const QString path = QDir(dataDir).filePath(QStringLiteral("token-secret"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // The file holds hex, so 64 digits give a 32-byte key. A shorter key is replaced below,
        // and tokens signed with the earlier one then stop verifying.
        m_key = QByteArray::fromHex(existing.readAll().trimmed());
        if (m_key.size() >= 32) {
            return true;
        }
    }
    m_key = randomBytes(32);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_key.toHex() + '\n') < 0 || !out.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Builds header.payload.signature. The HMAC covers the encoded text, so verify() can check the
// received parts without serializing JSON again.
QString TokenSigner::sign(const Json& claims) const {
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kB64Url);
    const QByteArray payload = QByteArray::fromStdString(claims.dump()).toBase64(kB64Url);
    const QByteArray signingInput = header + '.' + payload;
    return QString::fromLatin1(signingInput + '.' + hmac(m_key, signingInput).toBase64(kB64Url));
}

std::optional<Json> TokenSigner::verify(const QString& token, const QDateTime& now) const {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3 || token.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray expected = hmac(m_key, parts[0] + '.' + parts[1]);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], QByteArray::Base64UrlEncoding);
    if (!signature || !sameBytes(*signature, expected)) {
        return std::nullopt;
    }
    const auto header = QByteArray::fromBase64Encoding(parts[0], QByteArray::Base64UrlEncoding);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    if (!header || !payload) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed JSON becomes a discarded value, which fails the
    // is_object() tests below.
    const Json head = Json::parse(header.decoded.toStdString(), nullptr, false);
    Json claims = Json::parse(payload.decoded.toStdString(), nullptr, false);
    if (!head.is_object() || head.value("alg", "") != "HS256" || !claims.is_object()) {
        return std::nullopt;
    }
    const auto exp = claims.find("exp");
    // A token is already expired at the second named by exp: 1000 passes at 999 and fails at 1000.
    if (exp == claims.end() || !exp->is_number() ||
        exp->get<double>() <= static_cast<double>(now.toSecsSinceEpoch())) {
        return std::nullopt;
    }
    return claims;
}

QString hashPassword(const QString& password, int iterations) {
    if (iterations <= 0) {
        iterations = kDefaultIterations;
    }
    const QByteArray salt = randomBytes(16);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    // Base64 contains no '$', so verifyPassword() can split this into exactly four fields.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) {
        return false;
    }
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0) {
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Count, salt and key length come from the stored text, so hashes made with another iteration
    // count still verify.
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, expected.size());
    return !expected.isEmpty() && sameBytes(key, expected);
}

QString randomHex(int bytes) {
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

// Digits are drawn one by one and kept as text, so leading zeros survive.
QString randomDigits(int count) {
    QString out;
    for (int i = 0; i < count; ++i) {
        out.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    }
    return out;
}

QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace ostrel::standin
