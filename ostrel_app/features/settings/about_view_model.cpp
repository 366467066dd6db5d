/*
 * Supplies the fixed texts of the About page and opens its links. openLink() turns a kind into an
 * address with linkUrl(), checks its scheme and passes it to the opener read from the provider
 * container. The app language, followed from attach() on, decides which website address is used.
 */
#include "ostrel_app/features/settings/about_view_model.h"

#include "ostrel_app/features/login/login_form.h"
#include "ostrel_app/features/settings/app_release.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_core/account/profile_forms.h"
#include "ostrel_ui/src/utils/public_links.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAbout, "ostrel.settings.about")

namespace {
// The only kinds of address this page hands to the platform.
bool allowedScheme(const QUrl& url) {
    // QUrl stores the scheme in lower case, so comparing with lower-case names is enough. An https
    // address must also name a host.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
           (scheme == QLatin1String("https") && !url.host().isEmpty());
}
} // namespace

AboutViewModel::AboutViewModel(QObject* parent)
    : ViewModel(parent) {}

void AboutViewModel::attach(ProviderContainer&) {
    // Keeps a copy that follows language changes, so openLink always uses the latest code.
    watch(appLanguageCodeProvider, [this](const QString& code) { m_languageCode = code; });
}

QString AboutViewModel::companyName() {
    return QStringLiteral("Solvane Research S.L.");
}

QString AboutViewModel::taxId() {
    return QStringLiteral("B87654321");
}

QString AboutViewModel::contactEmail() {
    return QStringLiteral("support@solvane.example");
}

QString AboutViewModel::phone() {
    return QStringLiteral("+34 910 000 000");
}

QString AboutViewModel::appName() {
    return QStringLiteral("Solvane");
}

QString AboutViewModel::version() {
    return QString::fromLatin1(ostrel::release::kVersion);
}

QString AboutViewModel::releaseDate() {
    return ostrel::account::formatReleaseDate(QString::fromLatin1(ostrel::release::kDate));
}

QUrl AboutViewModel::linkUrl(const QString& kind, const QString& languageCode) {
    if (kind == QLatin1String("contact")) {
        return QUrl(QStringLiteral("mailto:") + contactEmail());
    }
    if (kind == QLatin1String("phone")) {
        // The number is grouped with spaces for display, and a tel: address does not allow them.
        // The leading plus stays.
        return QUrl(QStringLiteral("tel:") + QString(phone()).remove(QLatin1Char(' ')));
    }
    if (kind == QLatin1String("support")) {
        return QUrl(ostrel::ui::PublicLinks().website(languageCode));
    }
    // An empty QUrl is not valid, so openLink refuses an unknown kind.
    return {};
}

bool AboutViewModel::openLink(const QString& kind) {
    ProviderContainer* c = container();
    const QUrl url = linkUrl(kind, m_languageCode);
    if (!c || !url.isValid() || !allowedScheme(url)) {
        qCWarning(lcAbout) << "[About] link not opened:" << kind;
        return false;
    }
    const UrlOpener opener = c->read(urlOpenerProvider);
    bool opened = false;
    try {
        // An empty opener counts as not opened and is not called.
        opened = opener && opener(url);
    } catch (const std::exception& error) {
        // Logs only the exception type. The flag stays false, so the general warning below follows
        // and the caller gets false.
        qCWarning(lcAbout) << "[About] could not open" << kind << typeid(error).name();
    }
    if (!opened) {
        qCWarning(lcAbout) << "[About] the platform did not open" << kind;
    }
    return opened;
}
