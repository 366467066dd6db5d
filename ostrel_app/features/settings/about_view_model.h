#pragma once

#include "ostrel_app/core/providers/view_model.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The About page: the operator's details, this release, and its three links (contact e-mail,
// phone, support website), opened through the app's URL opener.
class AboutViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
    Q_PROPERTY(QString taxId READ taxId CONSTANT)
    Q_PROPERTY(QString contactEmail READ contactEmail CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    // Day/month/year.
    Q_PROPERTY(QString releaseDate READ releaseDate CONSTANT)

public:
    explicit AboutViewModel(QObject* parent = nullptr);

    static QString companyName();
    static QString taxId();
    static QString contactEmail();
    static QString phone();
    static QString appName();
    static QString version();
    static QString releaseDate();

    // "contact", "phone" or "support" (the website in the app's language); false when nothing
    // was opened.
    Q_INVOKABLE bool openLink(const QString& kind);

    // The address a link opens; empty for an unknown kind.
    static QUrl linkUrl(const QString& kind, const QString& languageCode);

protected:
    void attach(ProviderContainer& container) override;

private:
    QString m_languageCode;
};
