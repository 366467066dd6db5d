/*
 * Builds the questionnaire tour's sample module from fixed text pairs. Each text is picked by the
 * language code passed in, so the result depends on the arguments and not on the installed
 * translation. A shared helper fills in what the questions have in common, and the matrix columns
 * and the hidden flag are added to the returned question before it joins the list.
 */
#include "ostrel_app/features/tour/tour_mock_questions.h"

using namespace ostrel::survey;

namespace TourMocks {

namespace {

// Sample texts are fixed data in both languages, picked by code rather than translated.
QString pick(QStringView languageCode, const char* en, const char* es) {
    // The comparison is exact: "es" gives Spanish, while "es_MX" or an empty code gives English.
    // The literals hold accented letters, hence the UTF-8 decoding.
    return QString::fromUtf8(languageCode == u"es" ? es : en);
}

// Sets only the id, type, texts and options; the other fields keep their defaults. It serves the
// matrix too, where the options are the rows.
ModuleQuestion choice(QString id, ModuleQuestionType type, QString title, QString prompt,
                      const QStringList& options) {
    ModuleQuestion q;
    q.id = std::move(id);
    q.type = type;
    q.title = std::move(title);
    q.description = std::move(prompt);
    for (const QString& text : options) {
        ModuleQuestionOption option;
        option.text = text;
        q.options.append(option);
    }
    return q;
}

} // namespace

QList<ModuleQuestion> moduleQuestions(QStringView lang) {
    // These four texts are shared by the single-choice questions, which therefore differ only in
    // their id, their number of options and the hidden flag.
    const QString protection = pick(lang, "Account protection", "Protección de la cuenta");
    const QString howOften = pick(lang, "How often do you change your passwords?",
                                  "¿Con qué frecuencia cambias tus contraseñas?");
    const QString everyThree = pick(lang, "Every three months", "Cada tres meses");
    const QString never = pick(lang, "Never", "Nunca");

    QList<ModuleQuestion> out;
    out.append(choice(QStringLiteral("tour-single"), ModuleQuestionType::single, protection,
                      howOften, {everyThree, pick(lang, "Once a year", "Una vez al año"), never}));
    out.append(choice(QStringLiteral("tour-multiple"), ModuleQuestionType::multiple,
                      pick(lang, "Security measures", "Medidas de seguridad"),
                      pick(lang, "Select every security measure you use.",
                           "Selecciona todas las medidas que utilizas."),
                      {pick(lang, "Two-factor authentication", "Autenticación en dos pasos"),
                       pick(lang, "Password manager", "Gestor de contraseñas"),
                       pick(lang, "Automatic updates", "Actualizaciones automáticas")}));
    ModuleQuestion matrix = choice(
        QStringLiteral("tour-matrix"), ModuleQuestionType::matrix,
        pick(lang, "Digital habits", "Hábitos digitales"),
        pick(lang, "Indicate how often you perform each action.",
             "Indica con qué frecuencia realizas cada acción."),
        {pick(lang, "I update my devices", "Actualizo mis dispositivos"),
         pick(lang, "I make backups", "Realizo copias de seguridad"),
         pick(lang, "I check links before opening them", "Compruebo los enlaces antes de abrirlos"),
         pick(lang, "I review application permissions", "Reviso los permisos de las aplicaciones"),
         pick(lang, "I review privacy settings", "Reviso la configuración de privacidad")});
    // The columns are not options, so they are set apart, in the same language as the rows.
    matrix.columns = matrixColumnLabels(5, lang);
    out.append(matrix);
    out.append(choice(QStringLiteral("tour-single-2"), ModuleQuestionType::single, protection,
                      howOften, {everyThree, never}));
    ModuleQuestion excluded = choice(QStringLiteral("tour-excluded"), ModuleQuestionType::single,
                                     protection, howOften, {everyThree, never});
    // Set before the append, because the list takes a copy: a later change to the local question
    // would not reach it.
    excluded.hidden = true;
    out.append(excluded);
    return out;
}

QString moduleTitle(const QString& moduleId, QStringView lang) {
    if (moduleId == QLatin1String("safe-browsing")) {
        return pick(lang, "Safe browsing", "Navegación segura");
    }
    if (moduleId == QLatin1String("privacy")) {
        return pick(lang, "Privacy and data", "Privacidad y datos");
    }
    if (moduleId == QLatin1String("device-protection")) {
        return pick(lang, "Device protection", "Protección de dispositivos");
    }
    // Covers "account-security" and also an id that matches none of the above, so the title is
    // never empty.
    return pick(lang, "Account security", "Seguridad de cuentas");
}

} // namespace TourMocks
