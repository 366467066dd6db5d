#pragma once

// A keyring that keeps values in memory but answers when the test says so: at once, never (a
// keyring whose prompt nobody answers), or late (when release() is called).

#include "ostrel_app/core/safe_secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QObject>
#include <QPointer>

class SlowSecureStore final : public QObject, public SecureStore {
    Q_OBJECT

public:
    enum class Mode { prompt, silent, late };

    Mode mode = Mode::prompt;
    QHash<QString, QString> items;
    int calls = 0;

    // Lets every held call answer.
    void release() { emit released(); }

    QCoro::Task<SecureStoreResult> read(QString key) override {
        QPointer<SlowSecureStore> self(this);
        co_await hold();
        if (!self) {
            co_return gone();
        }
        SecureStoreResult result;
        if (!items.contains(key)) {
            result.status = SecureStoreResult::Status::NotFound;
        } else {
            result.value = items.value(key);
        }
        co_return result;
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override {
        QPointer<SlowSecureStore> self(this);
        co_await hold();
        if (!self) {
            co_return gone();
        }
        items.insert(key, value);
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override {
        QPointer<SlowSecureStore> self(this);
        co_await hold();
        if (!self) {
            co_return gone();
        }
        items.remove(key);
        co_return SecureStoreResult{};
    }

signals:
    void released();

private:
    // A held call whose store went away (the test ended) answers as a missing keyring.
    static SecureStoreResult gone() {
        return SecureStoreResult{SecureStoreResult::Status::PlatformError, {}, "gone", "gone"};
    }

    QCoro::Task<> hold() {
        ++calls;
        if (mode != Mode::prompt) {
            co_await qCoro(this, &SlowSecureStore::released);
        }
    }
};
