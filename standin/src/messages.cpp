// Every text the service answers with, in English and Spanish (chosen by Accept-Language).

#include "standin/src/service.h"

#include <cstring>

namespace ostrel::standin {

namespace {

// Maps a message key to its wording in one of two languages. Callers outside this source reach the
// constant table through text(), which scans it from the top, picks the column for the language
// and returns a fresh QString, or the key itself when no row matches. Some rows carry a %1
// placeholder that text() leaves untouched, so the caller fills it with QString::arg. There is no
// mutable state and no set-up step, so calls may come in any order.
struct Message {
    // Lookup key, by convention an area and a name joined by a dot. It must be non-null because
    // text() hands it to strcmp, and it should be unique because a second row with the same key
    // would never be reached. Callers spell keys as plain string literals, so the compiler does
    // not notice a misspelling or a renamed row: change a key here together with each call that
    // uses it.
    const char* key;
    // English wording as UTF-8 bytes, returned when the language is Lang::En. If it holds %1, the
    // Spanish wording needs %1 too: the caller applies the same arg() whichever language was
    // chosen, and without a placeholder Qt logs a warning and the value is missing from the text.
    const char* en;
    // Spanish wording as UTF-8 bytes, returned for each language value other than Lang::En, which
    // makes it the fallback column as well. A row written with just two strings would still
    // compile, leaving this pointer null; QString::fromUtf8 turns null into an empty string, so
    // Spanish readers would see a blank message.
    const char* es;
};

// Rows are filled by position as key, English, Spanish, so swapping the two wordings compiles
// without complaint. The grouping by area is for readers: lookup does not depend on the order, and
// a new row can go anywhere without a size or index to update. Limits quoted in the wording are
// plain text and do not follow the code. For example, "account.name_invalid" says 80 characters
// because updateUser rejects names whose size is above 80; changing that check means editing both
// languages here.
const Message kMessages[] = {
    {"http.malformed_json", "The request body is not valid JSON",
     "El cuerpo de la petición no es un JSON válido"},
    {"http.body_not_object", "The request body must be a JSON object",
     "El cuerpo de la petición debe ser un objeto JSON"},
    {"http.method_not_allowed", "Method not allowed", "Método no permitido"},
    {"http.not_found", "Not found", "No encontrado"},

    {"auth.unauthorized", "Your session is not valid or has expired",
     "Tu sesión no es válida o ha caducado"},
    {"auth.email_password_required", "Enter your email and password",
     "Introduce tu email y tu contraseña"},
    {"auth.invalid_credentials", "Invalid email or password", "Email o contraseña incorrectos"},
    {"auth.not_verified", "Your account is not activated yet. Open the link we sent to your email.",
     "Tu cuenta aún no está activada. Abre el enlace que te hemos enviado por correo."},
    {"auth.otp_sent", "We have sent a verification code to your email",
     "Te hemos enviado un código de verificación a tu correo"},
    {"auth.otp_required", "Enter the code and the email", "Introduce el código y el email"},
    {"auth.otp_invalid", "Incorrect or expired code", "Código incorrecto o caducado"},
    {"auth.otp_too_many", "Too many attempts. Sign in again to get a new code.",
     "Demasiados intentos. Inicia sesión de nuevo para recibir otro código."},
    {"auth.refresh_invalid", "The session can no longer be renewed",
     "La sesión ya no se puede renovar"},
    {"auth.email_invalid", "Enter a valid email", "Introduce un email válido"},
    {"auth.name_required", "Enter your first name", "Introduce tu nombre"},
    {"auth.surname_required", "Enter your last name", "Introduce tus apellidos"},
    {"auth.birthdate_invalid", "Enter a valid date of birth",
     "Introduce una fecha de nacimiento válida"},
    {"auth.too_young", "You must be at least 15 years old to register",
     "Debes tener al menos 15 años para registrarte"},
    {"auth.password_policy",
     "The password needs at least 8 characters, an upper-case letter, a number and a special "
     "character",
     "La contraseña necesita al menos 8 caracteres, una mayúscula, un número y un carácter "
     "especial"},
    {"auth.passwords_differ", "Passwords don't match", "Las contraseñas no coinciden"},
    {"auth.email_taken", "An account with this email already exists",
     "Ya existe una cuenta con este correo electrónico"},
    {"auth.registered", "Account created. Open the link we sent to your email to activate it.",
     "Cuenta creada. Abre el enlace que te hemos enviado por correo para activarla."},
    {"auth.reset_sent", "If the email exists in our system, you'll receive a link shortly.",
     "Si el email existe en nuestro sistema, recibirás un enlace en breve."},
    {"auth.unknown_scope", "Unknown token scope", "Ámbito de token desconocido"},
    {"auth.scope_invalid", "The device token is not valid or has expired",
     "El token del dispositivo no es válido o ha caducado"},
    {"auth.external_type_invalid", "Unknown sign-in provider",
     "Proveedor de inicio de sesión desconocido"},
    {"auth.external_pending", "The sign-in has not been confirmed yet",
     "El inicio de sesión aún no se ha confirmado"},

    {"account.nothing_to_update", "Nothing to update", "No hay nada que actualizar"},
    {"account.name_invalid", "Name is required (at most 80 characters)",
     "El nombre es obligatorio (80 caracteres como máximo)"},
    {"account.language_invalid", "The language must be \"en\" or \"es\"",
     "El idioma debe ser \"en\" o \"es\""},
    {"account.updated", "Profile updated successfully", "Perfil actualizado con éxito"},
    {"account.external_no_password",
     "This account signs in with an external provider and has no password",
     "Esta cuenta inicia sesión con un proveedor externo y no tiene contraseña"},
    {"account.password_fields_required", "Enter the current and the new password",
     "Introduce la contraseña actual y la nueva"},
    {"account.wrong_password", "Current password is incorrect", "Contraseña actual incorrecta"},
    {"account.password_updated", "Password updated", "Contraseña actualizada"},
    {"account.deleted", "The profile has been deleted", "El perfil se ha eliminado"},

    {"analysis.id_required", "The analysis id is missing or too long",
     "Falta el identificador del análisis o es demasiado largo"},
    {"analysis.status_invalid", "The status must be process, validating or error",
     "El estado debe ser process, validating o error"},
    {"analysis.type_invalid", "The type must be manual or automatic",
     "El tipo debe ser manual o automatic"},
    {"analysis.id_taken", "This analysis id belongs to another account",
     "Este identificador de análisis pertenece a otra cuenta"},
    {"analysis.finalized", "This analysis is already finalized", "Este análisis ya ha finalizado"},
    {"analysis.page_invalid", "page must be a whole number from 1",
     "page debe ser un número entero desde 1"},
    {"analysis.page_size_invalid", "pageSize must be a whole number from 1 to 100",
     "pageSize debe ser un número entero de 1 a 100"},
    {"analysis.sort_invalid",
     "sort must be type, status, endDate or startDate followed by :asc or :desc",
     "sort debe ser type, status, endDate o startDate seguido de :asc o :desc"},
    {"analysis.filter_status_invalid", "Unknown status filter", "Filtro de estado desconocido"},
    {"analysis.date_invalid", "Dates must be ISO 8601 instants",
     "Las fechas deben estar en formato ISO 8601"},
    {"analysis.device_required", "The device id is missing",
     "Falta el identificador del dispositivo"},
    {"analysis.result_required", "The analysis result must be an object",
     "El resultado del análisis debe ser un objeto"},

    {"schedule.device_required", "The device id is missing",
     "Falta el identificador del dispositivo"},
    {"schedule.frequency_invalid", "The frequency must be daily, weekly, biweekly or monthly",
     "La frecuencia debe ser daily, weekly, biweekly o monthly"},
    {"schedule.time_invalid", "The time of day must be HH:MM",
     "La hora debe tener el formato HH:MM"},
    {"schedule.weekday_invalid", "The weekday must be a number from 1 (Monday) to 7 (Sunday)",
     "El día de la semana debe ser un número de 1 (lunes) a 7 (domingo)"},
    {"schedule.timezone_invalid", "Unknown time zone", "Zona horaria desconocida"},
    {"schedule.not_found", "Scheduled analysis not found", "Análisis programado no encontrado"},
    {"schedule.other_device", "This scheduled analysis belongs to another device",
     "Este análisis programado pertenece a otro dispositivo"},

    {"survey.show_expired_invalid", "showExpired must be true or false",
     "showExpired debe ser true o false"},
    {"survey.wave_not_found", "Questionnaire not found", "Cuestionario no encontrado"},
    {"survey.module_not_found", "Module not found", "Módulo no encontrado"},
    {"survey.module_locked", "Complete the previous modules first",
     "Completa primero los módulos anteriores"},
    {"survey.module_excluded", "This module does not apply to you", "Este módulo no te aplica"},
    {"survey.wave_closed", "This questionnaire is closed", "Este cuestionario está cerrado"},
    {"survey.question_not_found", "Question not found in this questionnaire",
     "Pregunta no encontrada en este cuestionario"},
    {"survey.question_hidden", "This question does not apply to your answers",
     "Esta pregunta no aplica según tus respuestas"},
    {"survey.answer_ids_invalid", "answersIds must be a list of answer ids",
     "answersIds debe ser una lista de identificadores de respuesta"},
    {"survey.answer_not_in_question", "An answer does not belong to this question",
     "Una respuesta no pertenece a esta pregunta"},
    {"survey.single_answer", "This question takes a single answer",
     "Esta pregunta admite una sola respuesta"},
    {"survey.exclusive_mixed", "This answer cannot be combined with others",
     "Esta respuesta no se puede combinar con otras"},
    {"survey.matrix_mismatch", "Each row needs one cell of that row",
     "Cada fila necesita una celda de esa fila"},
    {"survey.values_mismatch", "values must hold one text per answer",
     "values debe tener un texto por respuesta"},
    {"survey.value_numeric", "Only numbers are allowed.", "Solo se permiten números."},
    {"survey.value_date", "Enter the date as year-month-day.",
     "Introduce la fecha como año-mes-día."},
    {"survey.required_missing", "%1 required question(s) still need an answer",
     "Faltan por responder %1 pregunta(s) obligatoria(s)"},
    {"survey.wave_completed",
     "Questionnaire completed! You have earned %1 € and an entry in its raffles.",
     "¡Cuestionario completado! Has ganado %1 € y una participación en sus sorteos."},

    {"rewards.not_found", "Reward not found", "Recompensa no encontrada"},
    {"rewards.insufficient", "Insufficient balance", "Saldo insuficiente"},
    {"rewards.redeemed", "Reward redeemed. Check your email.",
     "Recompensa canjeada. Revisa tu correo."},

    {"logs.device_invalid", "deviceId must be letters, digits, '.', '_' or '-'",
     "deviceId solo admite letras, dígitos, '.', '_' o '-'"},
    {"logs.object_invalid", "objectName must be a plain file name ending in .gz",
     "objectName debe ser un nombre de fichero que termine en .gz"},
    {"logs.sha_invalid", "sha256 must be 64 lower-case hex digits",
     "sha256 debe tener 64 dígitos hexadecimales en minúscula"},
    {"logs.upload_unknown", "This upload URL is unknown or has expired",
     "Esta URL de subida no existe o ha caducado"},
    {"logs.too_large", "The file is too large", "El fichero es demasiado grande"},
    {"logs.not_gzip", "The file is not gzip-compressed", "El fichero no está comprimido con gzip"},
    {"logs.checksum_mismatch", "The file does not match the announced SHA-256",
     "El fichero no coincide con el SHA-256 anunciado"},

    {"mail.otp_subject", "Your verification code", "Tu código de verificación"},
    {"mail.otp_body", "Your verification code is %1. It expires in 10 minutes.",
     "Tu código de verificación es %1. Caduca en 10 minutos."},
    {"mail.activate_subject", "Activate your account", "Activa tu cuenta"},
    {"mail.activate_body", "Open this link to activate your account: %1",
     "Abre este enlace para activar tu cuenta: %1"},
    {"mail.reset_subject", "Reset your password", "Restablece tu contraseña"},
    {"mail.reset_body", "Open this link to choose a new password (valid for one hour): %1",
     "Abre este enlace para elegir una contraseña nueva (válido durante una hora): %1"},
    {"mail.redeem_subject", "Your reward", "Tu recompensa"},
    {"mail.redeem_body", "Here is your reward: %1. Enjoy it!",
     "Aquí tienes tu recompensa: %1. ¡Disfrútala!"},

    {"page.external_title", "Sign in", "Iniciar sesión"},
    {"page.external_intro", "Demo sign-in page of the local service.",
     "Página de inicio de sesión de demostración del servicio local."},
    {"page.external_continue", "Continue as %1", "Continuar como %1"},
    {"page.external_done", "You are signed in. You can return to the app.",
     "Has iniciado sesión. Ya puedes volver a la aplicación."},
    {"page.link_expired", "This link is not valid or has expired.",
     "Este enlace no es válido o ha caducado."},
    {"page.activate_title", "Account verified", "Cuenta verificada"},
    {"page.activate_done", "Your account has been verified successfully. You can now sign in.",
     "Tu cuenta ha sido verificada correctamente. Ya puedes iniciar sesión."},
    {"page.reset_title", "Recover password", "Restablecer contraseña"},
    {"page.reset_password", "New password", "Nueva contraseña"},
    {"page.reset_repeat", "Repeat new password", "Repetir nueva contraseña"},
    {"page.reset_submit", "Save", "Guardar"},
    {"page.reset_done", "Your password has been changed. You can now sign in.",
     "Tu contraseña se ha cambiado. Ya puedes iniciar sesión."},
};

} // namespace

// Returns plain text, not HTML: some wordings contain double quotes, and values put in by arg()
// may contain markup, so the page code calls toHtmlEscaped() after filling the placeholder. For
// example, text(Lang::En, "page.external_continue") gives "Continue as %1", and .arg("Google")
// makes it "Continue as Google". The key must not be null. The result owns its characters, so
// callers can modify or keep it without affecting the table.
QString text(Lang lang, const char* key) {
    // A linear scan is enough for a table this small and needs no index built at start-up. The
    // loop takes its bounds from the array, so added rows are found without further changes, and
    // the first match wins.
    for (const Message& message : kMessages) {
        // Compares the characters, not the pointers: equal literals in two source files may have
        // different addresses, so == could miss a key that is present.
        if (std::strcmp(message.key, key) == 0) {
            // The decoding has to match the encoding of the table. The ñ in "contraseña" is the
            // two bytes C3 B1, which UTF-8 decoding turns into one character; read as Latin-1 they
            // would become two wrong ones. This also requires the compiler to emit these literals
            // as UTF-8.
            return QString::fromUtf8(lang == Lang::En ? message.en : message.es);
        }
    }
    // An unknown key comes back as its own text, so "auth.nope" would appear as "auth.nope" in the
    // reply, which shows directly which key has no row. It also keeps the result non-empty for a
    // non-empty key. That matters to code that reads an empty string as "no error", such as
    // resetPasswordSubmit, which stores a looked-up message in its problem variable and then tests
    // isEmpty(). Keys are ASCII, so Latin-1 decoding is exact.
    return QString::fromLatin1(key);
}

} // namespace ostrel::standin
