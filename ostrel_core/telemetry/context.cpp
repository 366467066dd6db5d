/*
 * Provides the context that telemetry attaches to events: keyed pseudonyms for identifiers,
 * counters as JSON, and short type names for errors. Both errorTypeName overloads end in
 * demangledShortName, the exception_ptr one after rethrowing. The build must define the pseudonym
 * key, or compilation stops here.
 */
#include "ostrel_core/telemetry/context.h"

#include <QMessageAuthenticationCode>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#ifndef OSTREL_TELEMETRY_PSEUDONYM_KEY
#error "OSTREL_TELEMETRY_PSEUDONYM_KEY must come from the build configuration"
#endif

namespace ostrel {

QByteArray TelemetryIdentityPolicy::defaultPseudonymKey() {
    return QByteArrayLiteral(OSTREL_TELEMETRY_PSEUDONYM_KEY);
}

std::optional<QString> TelemetryIdentityPolicy::pseudonym(const QString& value) const {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // The same value gives the same pseudonym only while the key stays the same, so changing the
    // salt breaks the link to earlier ones.
    const QByteArray key = salt.isEmpty() ? fallbackKey : salt;
    const QByteArray mac =
        QMessageAuthenticationCode::hash(value.toUtf8(), key, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(16));
}

QJsonObject TelemetryCounters::toJson() const {
    return QJsonObject{{"redacted_values", redactedValues},
                       {"uncatalogued_events", uncataloguedEvents},
                       {"write_errors", writeErrors}};
}

namespace {
QString demangledShortName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the std::free deleter.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString full =
        status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
    // Drop template arguments before looking for the last scope separator.
    const qsizetype angle = full.indexOf(QLatin1Char('<'));
    // The search uses the cut name but the result comes from the full one: "a::Err<b::T>" gives
    // "Err<b::T>", not "T>".
    const QString head = angle >= 0 ? full.left(angle) : full;
    const qsizetype scope = head.lastIndexOf(QStringLiteral("::"));
    return scope >= 0 ? full.mid(scope + 2) : full;
}
} // namespace

QString errorTypeName(const std::exception& error) {
    // std::exception is polymorphic, so typeid yields the type actually thrown, not the base.
    return demangledShortName(typeid(error));
}

QString errorTypeName(std::exception_ptr error) {
    if (!error) {
        return QStringLiteral("Unknown");
    }
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it recovers the object.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorTypeName(e);
    } catch (...) {
        return QStringLiteral("Unknown");
    }
}

} // namespace ostrel
