#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QSettings>

#include <memory>

// The platform preferences store, loaded once at start-up and given to the container as an
// override (tests give a QSettings on a temporary file).
extern const Provider<std::shared_ptr<QSettings>> sharedPreferencesProvider;
