#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/auth/auth_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

// The set-up dialog and what follows from it: turning biometric sign-in on (with the given
// pair, the stored one or a confirmed password) or off. skipWhenUnavailable drops it silently
// on a device without local authentication and without a configuration.
QCoro::Task<> showBiometricSetup(std::shared_ptr<AuthDialogHost> host,
                                 QPointer<ProviderContainer> container,
                                 std::optional<StoredCredential> credential = std::nullopt,
                                 bool skipWhenUnavailable = false);

// The one-time offer after the first password sign-in: marked as seen whatever the user does.
QCoro::Task<> handleBiometricOffer(std::shared_ptr<AuthDialogHost> host,
                                   QPointer<ProviderContainer> container,
                                   StoredCredential credential);

// Asks the signed-in user for the password and checks it by signing in again: the pair, or none.
QCoro::Task<std::optional<StoredCredential>>
confirmPasswordForBiometrics(std::shared_ptr<AuthDialogHost> host,
                             QPointer<ProviderContainer> container);
