/*
 * Translates provider lifecycle callbacks into telemetry events. Adds, updates and disposals share
 * one recording function, while failures build their own event with a higher level and the error's
 * type name. Both routes resolve the provider's name first and drop the event if that name is
 * excluded.
 */
#include "ostrel_app/core/telemetry/telemetry_provider_observer.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <typeinfo>

namespace ostrel {

namespace {
// Falls back to the typeid name when the provider has none. That spelling is
// implementation-defined, so an exclusion for an unnamed provider must use the exact string the
// compiler in use produces.
QString providerName(const ProviderBase& provider) {
    if (!provider.name().isEmpty()) {
        return provider.name();
    }
    return QString::fromLatin1(typeid(provider).name());
}
} // namespace

TelemetryProviderObserver::TelemetryProviderObserver(QSet<QString> excluded)
    : m_excluded(std::move(excluded)) {}

void TelemetryProviderObserver::didAddProvider(const ProviderBase& provider,
                                               const ProviderValueInfo& info) {
    record(provider, QStringLiteral("added"), &info);
}

void TelemetryProviderObserver::didUpdateProvider(const ProviderBase& provider,
                                                  const ProviderValueInfo& info) {
    record(provider, QStringLiteral("updated"), &info);
}

void TelemetryProviderObserver::didDisposeProvider(const ProviderBase& provider) {
    // A disposed provider has no value to describe, so null is passed and record treats it like a
    // provider that is not async.
    record(provider, QStringLiteral("disposed"), nullptr);
}

void TelemetryProviderObserver::record(const ProviderBase& provider, const QString& transition,
                                       const ProviderValueInfo* info) {
    const QString name = providerName(provider);
    if (m_excluded.contains(name)) {
        return;
    }
    // The null check comes first, so the flags below are read only when info exists. For a
    // synchronous or disposed provider, has_error is false while is_loading and has_value are sent
    // as empty values, which tells "does not apply" apart from false.
    const bool async = info && info->isAsync;
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("provider"), name});
    attributes.append({QStringLiteral("transition"), transition});
    attributes.append({QStringLiteral("screen"), AppTelemetry::currentScreen()});
    attributes.append({QStringLiteral("has_error"), async && info->hasError});
    attributes.append(
        {QStringLiteral("is_loading"), async ? QVariant(info->isLoading) : QVariant()});
    attributes.append({QStringLiteral("has_value"), async ? QVariant(info->hasValue) : QVariant()});
    AppTelemetry::emitEvent(QStringLiteral("app.state.changed"), attributes);
}

// Sent as a warning with the outcome "error". It does not go through record, because the failure
// arrives as an exception without value info, so the exclusion check is repeated here.
void TelemetryProviderObserver::providerDidFail(const ProviderBase& provider,
                                                const std::exception_ptr& error) {
    const QString name = providerName(provider);
    if (m_excluded.contains(name)) {
        return;
    }
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("provider"), name});
    attributes.append({QStringLiteral("transition"), QStringLiteral("failed")});
    attributes.append({QStringLiteral("screen"), AppTelemetry::currentScreen()});
    attributes.append({QStringLiteral("has_error"), true});
    // Only the type name is taken from the exception, since its message could contain user data.
    attributes.append({QStringLiteral("error_type"), ostrel::errorTypeName(error)});
    AppTelemetry::emitEvent(QStringLiteral("app.state.changed"), attributes, TelemetryLevel::Warn,
                            QStringLiteral("error"));
}

} // namespace ostrel
