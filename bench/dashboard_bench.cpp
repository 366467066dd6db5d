// The analysis history of a user with 10,000 analyses: how long one page of 20 takes to decode
// from the service's reply and to be laid out by the dashboard's screen, against decoding the
// whole history at once and laying out longer pages. Prints a Markdown table (medians).
//
//   dashboard_bench [runs]        (QT_QPA_PLATFORM=offscreen when there is no display)

#include "ostrel_core/agent/analysis_state.h"
#include "ostrel_ui/src/scan_rows.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)

namespace {

constexpr int kTotal = 10000;
constexpr int kPageSize = 20;

// The service's reply for one page of the history (ids, statuses, types and dates as it sends
// them).
std::string reply(int page, int pageSize) {
    static const char* statuses[] = {"finalized", "validating", "error", "process"};
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const QDateTime base(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const int first = (page - 1) * pageSize;
    for (int i = first; i < std::min(kTotal, first + pageSize); ++i) {
        const QDateTime start = base.addSecs(-3600LL * i);
        list.push_back(
            {{"id", QStringLiteral("9f0c2a4e-%1").arg(i, 8, 10, QLatin1Char('0')).toStdString()},
             {"status", statuses[i % 4]},
             {"type", i % 3 ? "automatic" : "manual"},
             {"startDate", start.toString(Qt::ISODateWithMs).toStdString()},
             {"endDate", start.addSecs(252).toString(Qt::ISODateWithMs).toStdString()},
             {"deviceId", "host-7"}});
    }
    nlohmann::ordered_json body = {{"result",
                                    {{"list", list},
                                     {"page", page},
                                     {"pageSize", pageSize},
                                     {"total", kTotal},
                                     {"totalPages", (kTotal + pageSize - 1) / pageSize}}}};
    return body.dump();
}

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Decoding as the app does it: parse, read the page, turn it into the rows the screen takes.
QVariantList decode(const std::string& text) {
    const auto page = ostrel::AnalysisStatePage::fromResponse(nlohmann::ordered_json::parse(text));
    return ostrel::ui::scanRowsToVariant(page.asAnalysisResults());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 31;

    const std::string page = reply(250, kPageSize);
    const std::string whole = reply(1, kTotal);
    const double decodePage = medianMs(runs, [&] { decode(page); });
    const double decodeWhole = medianMs(std::max(3, runs / 6), [&] { decode(whole); });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Ostrel.Ui
        Window {
            property alias screen: screen
            DashboardScreen { id: screen; anchors.fill: parent; sortAction: s => {}; filtersAction: f => {}; pageAction: p => {} }
        })",
                      QUrl(QStringLiteral("qrc:/bench/Bench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject* screen = root->property("screen").value<QObject*>();
    window->show();

    // Laying out = from new rows to a rendered frame.
    const auto layout = [&](int width, int rows) {
        window->resize(width, 900);
        QVariantList lists[2] = {decode(reply(1, rows)), decode(reply(2, rows))};
        int flip = 0;
        screen->setProperty("total", kTotal);
        screen->setProperty("totalPages", (kTotal + rows - 1) / rows);
        screen->setProperty("pageSize", rows);
        screen->setProperty("rows", lists[1]);
        window->grabWindow();
        return medianMs(runs, [&] {
            screen->setProperty("page", flip + 1);
            screen->setProperty("rows", lists[flip]);
            flip = 1 - flip;
            window->grabWindow();
        });
    };
    const double wide20 = layout(1280, kPageSize);
    const double compact20 = layout(420, kPageSize);
    const double wide200 = layout(1280, 200);

    printf("| step | rows | median ms |\n|---|---:|---:|\n");
    printf("| decode one page (reply → rows) | %d | %.3f |\n", kPageSize, decodePage);
    printf("| decode the whole history at once | %d | %.1f |\n", kTotal, decodeWhole);
    printf("| lay out and render a page, wide (1280) | %d | %.1f |\n", kPageSize, wide20);
    printf("| lay out and render a page, compact cards (420) | %d | %.1f |\n", kPageSize,
           compact20);
    printf("| lay out and render a page, wide (1280) | 200 | %.1f |\n", wide200);
    printf("\nruns per step: %d (whole history: %d)\n", runs, std::max(3, runs / 6));
    return 0;
}
