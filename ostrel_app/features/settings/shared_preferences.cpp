/*
 * Defines the preferences provider without a default; an override supplies the store.
 */
#include "ostrel_app/features/settings/shared_preferences.h"

const Provider<std::shared_ptr<QSettings>>
    sharedPreferencesProvider(QStringLiteral("sharedPreferencesProvider"), MustOverride{});
