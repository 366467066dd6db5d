/*
 * Gives QML the matrix table's geometry and converts dates between their stored text and date
 * values. Both date directions work in local time, so a day that is parsed and formatted again
 * stays the same day.
 */
#include "ostrel_ui/src/questions/question_controls.h"

#include "ostrel_core/survey/question_input.h"
#include "ostrel_ui/src/questions/matrix_layout.h"

#include <QVariantList>

namespace ostrel::ui {

QVariantMap QuestionControls::matrixLayout(const QStringList& headings, const QFont& font,
                                           qreal availableWidth) const {
    const auto measures = measureMatrixHeadings(headings, font);
    const MatrixGeometry geometry = matrixGeometry(measures, availableWidth);
    QVariantList sizes;
    // The sizes come from the same measures as the geometry, in heading order, so entry i belongs
    // to column i.
    for (const auto& measure : measures) {
        sizes.append(QVariantMap{{QStringLiteral("width"), measure.diagonalSize.width()},
                                 {QStringLiteral("height"), measure.diagonalSize.height()}});
    }
    return {
        {QStringLiteral("diagonal"), geometry.diagonal},
        {QStringLiteral("columnWidth"), geometry.columnWidth},
        {QStringLiteral("headerHeight"), geometry.headerHeight},
        {QStringLiteral("extraRoom"), geometry.extraRoom},
        {QStringLiteral("rowTextWidth"), geometry.rowTextWidth},
        {QStringLiteral("tableWidth"), geometry.tableWidth},
        {QStringLiteral("scrolls"), geometry.scrolls},
        {QStringLiteral("headings"), sizes},
    };
}

QVariant QuestionControls::parseDate(const QString& text) const {
    const auto date = survey::parseQuestionDate(text);
    if (!date) {
        return {};
    }
    // startOfDay gives the first moment that exists, even where a clock change skips midnight.
    return date->startOfDay();
}

QString QuestionControls::formatDate(const QDateTime& date) const {
    // The day is taken after the change to local time: at UTC+2, 22:00 UTC on the 4th is midnight
    // on the 5th.
    const QDate day = date.toLocalTime().date();
    return day.isValid() ? survey::formatQuestionDate(day) : QString();
}

} // namespace ostrel::ui
