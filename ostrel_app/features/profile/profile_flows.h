#pragma once

// What the profile page's dialogs do: rename the account, change its password (and sign in
// again with the new one) and delete it. Each flow shows its dialogs and banners through the
// page's host and checks after every wait that the page is still shown.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_dialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// Renames the account on the service, then (page still shown) the session's user and a banner.
// The saved name, or none when it failed.
QCoro::Task<std::optional<QString>> saveProfileName(std::shared_ptr<AuthDialogHost> host,
                                                    QPointer<ProviderContainer> container,
                                                    QString name);

// The change run by the password dialog: none once the service took the new password (the
// session is then renewed with it and a stored biometric credential updated), else the text the
// dialog shows.
QCoro::Task<std::optional<QString>> changeProfilePassword(std::shared_ptr<AuthDialogHost> host,
                                                          QPointer<ProviderContainer> container,
                                                          QString email, QString current,
                                                          QString next);

// The deletion run by the delete dialog: biometric sign-in is turned off first (nothing is
// deleted when that fails), then the account, then the session ends. None when deleted.
QCoro::Task<std::optional<QString>> deleteProfileAccount(QPointer<ProviderContainer> container);

// The dialogs themselves, from the page's buttons.
QCoro::Task<> runEditProfile(std::shared_ptr<AuthDialogHost> host,
                             QPointer<ProviderContainer> container, QString email,
                             QString currentName, std::function<void(QString)> renamed);
QCoro::Task<> runChangePassword(std::shared_ptr<AuthDialogHost> host,
                                QPointer<ProviderContainer> container, QString email);
QCoro::Task<> runDeleteProfile(std::shared_ptr<AuthDialogHost> host,
                               QPointer<ProviderContainer> container, QString email);
