#pragma once

// The profile page's dialogs as state the flows await (rendered by ProfileDialogLayer.qml):
// rename, password change and account deletion. Passwords stay in these entries only as long
// as the dialog is open; nothing here logs them.

#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_core/account/profile_forms.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// "Edit profile": closes with the trimmed new name, or nothing.
class EditProfileEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString currentName READ currentName CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    EditProfileEntry(QString email, QString currentName, QObject* parent = nullptr);

    QString email() const { return m_email; }
    QString currentName() const { return m_currentName; }
    QString name() const { return m_name; }
    QString nameError() const { return m_nameError; }
    bool canSave() const { return ostrel::account::canSaveName(m_name, m_currentName); }

    Q_INVOKABLE void setName(const QString& text);
    Q_INVOKABLE void save();

signals:
    void changed();

private:
    QString m_email;
    QString m_currentName;
    QString m_name;
    QString m_nameError;
};

// "Change password": runs the change action while saving; closes with true once it succeeded.
class ChangePasswordEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString currentError READ currentError NOTIFY changed)
    Q_PROPERTY(QString newError READ newError NOTIFY changed)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsMatch READ showsMatch NOTIFY changed)
    Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY changed)
    // For the strength bar.
    Q_PROPERTY(QString newPassword READ newPassword NOTIFY changed)

public:
    // Gets the current and the new password; none when changed, else the text to show.
    using Change =
        std::function<QCoro::Task<std::optional<QString>>(QString current, QString next)>;

    explicit ChangePasswordEntry(Change change, QObject* parent = nullptr);

    QString currentError() const { return m_currentError; }
    QString newError() const { return m_newError; }
    QString repeatError() const { return m_repeatError; }
    QString errorText() const { return m_errorText; }
    bool saving() const { return m_saving; }
    bool canSave() const { return !m_saving && ostrel::account::canChangePassword(m_fields); }
    bool showsMatch() const { return ostrel::account::showsPasswordMatch(m_fields); }
    bool passwordsMatch() const { return m_fields.next == m_fields.repeat; }
    QString newPassword() const { return m_fields.next; }

    Q_INVOKABLE void setCurrent(const QString& text);
    Q_INVOKABLE void setNew(const QString& text);
    Q_INVOKABLE void setRepeat(const QString& text);
    Q_INVOKABLE void save();

signals:
    void changed();

private:
    void edited();
    QCoro::Task<> runChange();

    Change m_change;
    ostrel::account::PasswordChangeFields m_fields;
    QString m_currentError;
    QString m_newError;
    QString m_repeatError;
    QString m_errorText;
    bool m_saving = false;
};

// "Delete profile": confirmed by typing the account's e-mail; closes with true once deleted.
class DeleteProfileEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString typedEmail READ typedEmail NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY changed)

public:
    // None when deleted, else the text to show.
    using Delete = std::function<QCoro::Task<std::optional<QString>>()>;

    DeleteProfileEntry(QString accountEmail, Delete remove, QObject* parent = nullptr);

    QString typedEmail() const { return m_typed; }
    QString emailError() const { return m_emailError; }
    QString errorText() const { return m_errorText; }
    bool deleting() const { return m_deleting; }
    bool canAccept() const {
        return !m_deleting && ostrel::account::canDeleteWith(m_typed, m_accountEmail);
    }

    Q_INVOKABLE void setTypedEmail(const QString& text);
    Q_INVOKABLE void accept();

signals:
    void changed();

private:
    QCoro::Task<> runDelete();

    QString m_accountEmail;
    Delete m_delete;
    QString m_typed;
    QString m_emailError;
    QString m_errorText;
    bool m_deleting = false;
};
