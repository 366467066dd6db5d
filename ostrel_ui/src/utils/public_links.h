#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// Addresses of the service's public web pages that the footer and the About page link.
class PublicLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString legalNotice READ legalNotice CONSTANT)
    Q_PROPERTY(QString privacyPolicy READ privacyPolicy CONSTANT)
    Q_PROPERTY(QString cookiePolicy READ cookiePolicy CONSTANT)
    Q_PROPERTY(QString termsAndConditions READ termsAndConditions CONSTANT)

public:
    using QObject::QObject;

    static QString site();
    QString legalNotice() const;
    QString privacyPolicy() const;
    QString cookiePolicy() const;
    QString termsAndConditions() const;
    // The public website in the given UI language: site + "/" + code in lower case.
    Q_INVOKABLE QString website(const QString& languageCode) const;
};

} // namespace ostrel::ui
