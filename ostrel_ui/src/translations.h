#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace ostrel::ui {

// The active UI language ("en" or "es"): installs the compiled catalogue as the application's
// translator and re-evaluates every QML binding that uses qsTr. One instance per QML engine
// (the QML singleton `Translations`); the root view sets `language` from the user's choice.
class Translations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QLocale locale READ locale NOTIFY languageChanged)

public:
    explicit Translations(QQmlEngine* engine, QObject* parent = nullptr);
    ~Translations() override;

    static Translations* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    // The singleton of this engine (created on first use).
    static Translations* of(QQmlEngine* engine);

    // "en" when the device speaks English, otherwise "es".
    static QString deviceLanguage();

    QString language() const { return m_language; }
    // Accepts "en" or "es" in any case and deprecated spellings; other codes are refused.
    void setLanguage(const QString& code);
    QLocale locale() const { return QLocale(m_language); }

    Q_INVOKABLE QString formatDateTime(const QDateTime& time) const;
    Q_INVOKABLE QString weekdayLabel(int weekday) const;
    Q_INVOKABLE QString localizedStatusLabel(const QString& status) const;
    Q_INVOKABLE QString translateBackendMessage(const QString& message) const;
    Q_INVOKABLE QString scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled) const;

signals:
    void languageChanged();

private:
    bool install(const QString& language);

    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QTranslator> m_translator;
    QString m_language;
};

} // namespace ostrel::ui
