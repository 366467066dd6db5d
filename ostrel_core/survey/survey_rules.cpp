/*
 * Fills placeholders in survey text from the options chosen so far. The text is walked once from
 * left to right: literal stretches are copied, and each placeholder is parsed into number and
 * label pairs and then replaced. Inserted labels are not scanned again.
 */
#include "ostrel_core/survey/survey_rules.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace ostrel::survey {

QString resolvePlaceholders(const QString& text, const SelectedOptions& selectedOptions) {
    // The reference ends at the first semicolon and the map at the first closing bracket, so a
    // label cannot contain either character. Being static, the expression is built once.
    static const QRegularExpression pattern(QStringLiteral(R"(\$\[([^;\]]+);([^\]]*)\])"));
    if (!text.contains(QLatin1String("$["))) {
        return text;
    }
    QString out;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        // Moved on before the placeholder is examined, so the early continue below cannot copy it
        // twice.
        copied = match.capturedEnd();

        QString reference = match.captured(1).trimmed();
        const auto dot = reference.indexOf(QLatin1Char('.'));
        // Only the part before the first dot is the lookup key: "Q3.value" looks up "Q3".
        if (dot >= 0) {
            reference = reference.left(dot).trimmed();
        }

        // Kept in the order written; a repeated number replaces the text but keeps its place.
        QList<std::pair<qint64, QString>> entries;
        for (const auto& piece : match.captured(2).split(QLatin1Char(';'))) {
            const auto eq = piece.indexOf(QLatin1Char('='));
            // Skips pieces with no equals sign or nothing before it. Only the first sign splits,
            // so "1=a=b" gives the label "a=b".
            if (eq <= 0) {
                continue;
            }
            bool ok = false;
            const qint64 number = piece.left(eq).trimmed().toLongLong(&ok, 10);
            const QString label = piece.mid(eq + 1).trimmed();
            if (!ok || label.isEmpty()) {
                continue;
            }
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [number](const auto& e) { return e.first == number; });
            if (it != entries.end()) {
                it->second = label;
            } else {
                entries.append({number, label});
            }
        }
        if (entries.isEmpty()) {
            out += match.captured(0);
            continue;
        }

        QString replacement;
        bool found = false;
        // The order of choice wins over the order of the map: with 2 then 1 chosen, "1=A;2=B"
        // gives "B". An unknown reference yields an empty list and so the joined labels.
        for (const qint64 chosen : selectedOptions.value(reference)) {
            for (const auto& [number, label] : std::as_const(entries)) {
                if (number == chosen) {
                    replacement = label;
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        if (!found) {
            QStringList all;
            for (const auto& entry : std::as_const(entries)) {
                all.append(entry.second);
            }
            replacement = all.join(QStringLiteral(" / "));
        }
        out += replacement;
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace ostrel::survey
