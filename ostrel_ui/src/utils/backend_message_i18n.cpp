/*
 * Looks a service message up in a small fixed table and returns its translation, or the untouched
 * message when nothing matches.
 */
#include "ostrel_ui/src/utils/backend_message_i18n.h"

#include <QCoreApplication>

namespace ostrel::ui {

namespace {
struct KnownMessage {
    const char* fromService;
    const char* text;
};

constexpr KnownMessage kKnown[] = {
    {"email must be an email", QT_TRANSLATE_NOOP("BackendMessage", "Enter a valid email")},
    {"email should not be empty", QT_TRANSLATE_NOOP("BackendMessage", "Enter your email")},
    {"password should not be empty", QT_TRANSLATE_NOOP("BackendMessage", "Enter your password")},
};
} // namespace

QString translateBackendMessage(const QString& message) {
    // The key is lower-cased before an exact comparison, so the fromService texts in the table
    // must be lower case too.
    const QString key = message.trimmed().toLower();
    for (const auto& known : kKnown) {
        if (key == QLatin1String(known.fromService)) {
            return QCoreApplication::translate("BackendMessage", known.text);
        }
    }
    return message;
}

} // namespace ostrel::ui
