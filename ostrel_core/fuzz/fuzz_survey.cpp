// The questionnaire replies (wave lists, module summaries, one module with its questions) and the
// stored date form of an answer: no input crashes, leaks or reaches undefined behaviour, and the
// answering screen can be built from any module in both languages.
#include "ostrel_core/fuzz/fuzz_input.h"
#include "ostrel_core/survey/question_input.h"
#include "ostrel_core/survey/survey_form.h"
#include "ostrel_core/survey/survey_summaries.h"

namespace {

using namespace ostrel::survey;
using ostrel::fuzz::check;

void readWaves(const Json& value) {
    try {
        const auto waves = surveyWavesFromJson(value, ostrel::fuzz::fixedNow());
        (void)hasPendingModules(waves);
        for (const auto& wave : waves.waves) {
            (void)wave.status();
        }
    } catch (const SurveyDecodeError&) {
        // the one refusal the reader documents
    }
}

void readModules(const Json& value) {
    if (!value.is_array()) {
        (void)moduleFromJson(value);
        return;
    }
    for (const auto& module : value) {
        (void)moduleFromJson(module);
    }
}

// Picks the first and the last option, the last matrix column and a typed value in each: what
// a user can do on any question, whatever its type. The screen hands back positions it showed.
void answerEveryQuestion(const ModuleForm& form) {
    for (const auto& question : form.questions) {
        (void)questionInputFields(question);
        (void)form.matrixOptionId(question.id, 0, 0);
        ModuleAnswer answer;
        const int last = static_cast<int>(question.options.size()) - 1;
        if (last >= 0) {
            answer.selected = {0, last};
            answer.values = {{0, QStringLiteral("12")}, {last, QStringLiteral("x")}};
            if (!question.columns.isEmpty()) {
                answer.matrix = {{0, 0}, {last, static_cast<int>(question.columns.size()) - 1}};
            }
        }
        const auto request = answerRequestFor(form, question.id, answer);
        check(request.has_value());
        (void)answerRequestBody(*request).dump();
    }
}

void readModule(const Json& value) {
    const auto detail = SurveyModuleDetail::fromJson(value);
    for (const auto language : {u"en", u"es"}) {
        const auto form = buildModuleForm(detail, language);
        answerEveryQuestion(form);
    }
}

void readDate(const QString& text) {
    if (const auto date = parseQuestionDate(text)) {
        check(date->isValid());
        check(parseQuestionDate(formatQuestionDate(*date)) == date);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ostrel::fuzz::split(data, size, 4);
    if (!input) {
        return 0;
    }
    if (input->selector == 3) {
        readDate(ostrel::fuzz::text(input->body));
        return 0;
    }
    const auto value = ostrel::fuzz::parseJson(input->body);
    if (!value) {
        return 0;
    }
    switch (input->selector) {
    case 0:
        readWaves(*value);
        break;
    case 1:
        readModules(*value);
        break;
    case 2:
        readModule(*value);
        break;
    }
    return 0;
}
