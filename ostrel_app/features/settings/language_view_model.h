#pragma once

#include "ostrel_app/core/providers/view_model.h"

// What a page needs to show and switch the app language. It also keeps the UI catalogue
// (`Translations`) on the chosen language, and takes a switch made there as the user's choice.
class LanguageViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageCodeChanged)

public:
    explicit LanguageViewModel(QObject* parent = nullptr);

    QString languageCode() const { return m_languageCode; }
    // Switches between English and Spanish.
    Q_INVOKABLE void toggleLanguage();

signals:
    void languageCodeChanged();

protected:
    void attach(ProviderContainer& container) override;

private:
    QString m_languageCode;
};
