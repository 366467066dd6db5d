#pragma once

// An AuthApi that records the registration and reset calls and answers as a test tells it.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"

#include <QDate>

#include <functional>
#include <vector>

class FakeAuthApi : public AuthApi {
public:
    struct Registration {
        QDate birthdate;
        QString email;
        QString name;
        QString password;
        QString repeatPassword;
        QString surname;
    };

    // Nothing listens on port 9: a call that slipped through fails loudly.
    FakeAuthApi()
        : AuthApi(QStringLiteral("en"), QStringLiteral("http://127.0.0.1:9/api/v1")) {}

    std::vector<Registration> registrations;
    std::vector<QString> resetRequests;
    // Throws the failure the test wants; empty: the call succeeds.
    std::function<void()> fail;

    QCoro::Task<AuthUser> registerAccount(QDate birthdate, QString email, QString name,
                                          QString password, QString repeatPassword,
                                          QString surname) override {
        registrations.push_back({birthdate, email, name, password, repeatPassword, surname});
        if (fail) {
            fail();
        }
        co_return AuthUser{};
    }

    QCoro::Task<QString> sendResetEmail(QString email) override {
        resetRequests.push_back(email);
        if (fail) {
            fail();
        }
        co_return QString();
    }
};
