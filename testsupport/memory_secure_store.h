#pragma once

// Secure storage in memory for tests: the session and device-token stores save and restore
// through it. `refuseWrites` makes every write fail as a missing keyring does.

#include "ostrel_app/core/safe_secure_storage.h"

#include <QHash>

namespace testsupport {

class MemorySecureStore final : public SecureStore {
public:
    QHash<QString, QString> items;
    bool refuseWrites = false;

    QCoro::Task<SecureStoreResult> read(QString key) override {
        SecureStoreResult result;
        if (!items.contains(key)) {
            result.status = SecureStoreResult::Status::NotFound;
        } else {
            result.value = items.value(key);
        }
        co_return result;
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override {
        if (refuseWrites) {
            co_return SecureStoreResult{
                SecureStoreResult::Status::PlatformError, {}, "7", "no keyring"};
        }
        items.insert(key, value);
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override {
        items.remove(key);
        co_return SecureStoreResult{};
    }
};

} // namespace testsupport
