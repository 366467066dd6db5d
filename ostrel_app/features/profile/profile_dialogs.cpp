/*
 * Handles input and submission for the rename, password and deletion dialogs. Setters store the
 * text, drop stale errors and emit changed; submitting validates first. The rename dialog simply
 * closes with its result, while the other two start a detached coroutine that awaits a supplied
 * action, then closes with true or shows the returned text. A busy flag handed to AwaitGuard keeps
 * a second submission out while one runs.
 */
#include "ostrel_app/features/profile/profile_dialogs.h"

#include "ostrel_app/features/profile/profile_logging.h"
#include "ostrel_core/utils/await_guard.h"

#include <QCoreApplication>
#include <QPointer>

using namespace ostrel::account;
using ostrel::AwaitGuard;

namespace {

QString requiredText() {
    return QCoreApplication::translate("Profile", "This field is required");
}

// No error gives an empty string, so assigning the result also clears an earlier message.
QString fieldErrorText(const std::optional<FieldError>& error) {
    if (!error) {
        return {};
    }
    switch (*error) {
    case FieldError::required:
        return requiredText();
    case FieldError::tooShort:
        return QCoreApplication::translate("Profile", "Password must be at least 8 characters");
    case FieldError::mismatch:
        return QCoreApplication::translate("Profile", "The email does not match your account");
    }
    return {};
}

} // namespace

// m_name is copied from the member because the parameter has already been moved from. This relies
// on m_currentName being declared before m_name.
EditProfileEntry::EditProfileEntry(QString email, QString currentName, QObject* parent)
    : DialogEntry(parent)
    , m_email(std::move(email))
    , m_currentName(std::move(currentName))
    , m_name(m_currentName) {}

void EditProfileEntry::setName(const QString& text) {
    m_name = text;
    m_nameError.clear();
    emit changed();
}

// Blank input such as "   " gets an error, while " Ana " closes with "Ana" if canSave agrees. When
// canSave refuses, the dialog stays open without a message.
void EditProfileEntry::save() {
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        m_nameError = QCoreApplication::translate("Profile", "Name is required");
        emit changed();
        return;
    }
    if (canSave()) {
        close(name);
    }
}

ChangePasswordEntry::ChangePasswordEntry(Change change, QObject* parent)
    : DialogEntry(parent)
    , m_change(std::move(change)) {}

// One edit clears the errors of all three fields, since the repeat check depends on the new
// password too.
void ChangePasswordEntry::edited() {
    m_currentError.clear();
    m_newError.clear();
    m_repeatError.clear();
    m_errorText.clear();
    emit changed();
}

void ChangePasswordEntry::setCurrent(const QString& text) {
    m_fields.current = text;
    edited();
}

void ChangePasswordEntry::setNew(const QString& text) {
    m_fields.next = text;
    edited();
}

void ChangePasswordEntry::setRepeat(const QString& text) {
    m_fields.repeat = text;
    edited();
}

void ChangePasswordEntry::save() {
    if (m_saving || isClosed()) {
        return;
    }
    const PasswordChangeErrors errors = validatePasswordChange(m_fields);
    m_currentError = fieldErrorText(errors.current);
    m_newError = fieldErrorText(errors.next);
    m_repeatError = fieldErrorText(errors.repeat);
    // canChangePassword can refuse even when no field has an error, so both are asked before the
    // action starts.
    if (errors.any() || !canChangePassword(m_fields)) {
        emit changed();
        return;
    }
    m_errorText.clear();
    // The lambda captures nothing: its coroutine frame outlives the temporary lambda, so the entry
    // is passed as a parameter, which the frame copies. Exceptions end here because nobody awaits
    // this task.
    [](QPointer<ChangePasswordEntry> self) -> QCoro::Task<> {
        try {
            co_await self->runChange();
        } catch (const std::exception& error) {
            qCWarning(lcProfile).noquote()
                << "[ProfilePage] password change failed:" << typeid(error).name();
        }
    }(this);
}

QCoro::Task<> ChangePasswordEntry::runChange() {
    AwaitGuard guard(this, &ChangePasswordEntry::m_saving, &ChangePasswordEntry::changed);
    // The action lives in the flow, which outlives the dialog's entry.
    const Change change = m_change;
    // The passwords are passed by value, so typing during the wait does not alter the running
    // request.
    auto task = change(m_fields.current, m_fields.next);
    const std::optional<QString> error = co_await std::move(task);
    // A closing dialog keeps its wait on screen through its exit.
    if (!guard.alive() || isClosed()) {
        guard.keepBusy();
        co_return;
    }
    // An empty optional means success; an error text leaves the dialog open for another try.
    if (!error) {
        guard.keepBusy();
        close(true);
        co_return;
    }
    m_errorText = dialogErrorText(*error);
}

DeleteProfileEntry::DeleteProfileEntry(QString accountEmail, Delete remove, QObject* parent)
    : DialogEntry(parent)
    , m_accountEmail(std::move(accountEmail))
    , m_delete(std::move(remove)) {}

void DeleteProfileEntry::setTypedEmail(const QString& text) {
    m_typed = text;
    m_emailError.clear();
    m_errorText.clear();
    emit changed();
}

void DeleteProfileEntry::accept() {
    if (m_deleting || isClosed()) {
        return;
    }
    const std::optional<FieldError> error = validateDeleteEmail(m_typed, m_accountEmail);
    if (error) {
        m_emailError = fieldErrorText(error);
        emit changed();
        return;
    }
    m_emailError.clear();
    m_errorText.clear();
    [](QPointer<DeleteProfileEntry> self) -> QCoro::Task<> {
        try {
            co_await self->runDelete();
        } catch (const std::exception& error) {
            qCWarning(lcProfile).noquote()
                << "[ProfilePage] account deletion failed:" << typeid(error).name();
        }
    }(this);
}

QCoro::Task<> DeleteProfileEntry::runDelete() {
    AwaitGuard guard(this, &DeleteProfileEntry::m_deleting, &DeleteProfileEntry::changed);
    // Copied into the frame for the same reason as the action in runChange.
    const Delete remove = m_delete;
    auto task = remove();
    const std::optional<QString> error = co_await std::move(task);
    // The alive test must come first: after the wait the entry may be destroyed, and isClosed
    // would then read a dead object.
    if (!guard.alive() || isClosed()) {
        guard.keepBusy();
        co_return;
    }
    if (!error) {
        guard.keepBusy();
        close(true);
        co_return;
    }
    m_errorText = dialogErrorText(*error);
}
