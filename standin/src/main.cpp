// ostrel_standin: the local stand-in of the remote service for development, demos and tests.

#include "standin/src/server.h"
#include "standin/src/tokens.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using ostrel::standin::Options;
using ostrel::standin::Server;

// Turns the command line into an Options value, starts one Server with it and runs the Qt event
// loop until the application quits. With --hash-password it prints the stored form of one password
// and returns before a server is made. The numeric options are checked together before the Server
// is constructed, so a bad number starts nothing. Exit code 1 means the server could not start and
// 2 means a number was rejected; after a successful start the event loop's own code is returned.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel_standin"));
    qSetMessagePattern(QStringLiteral("[standin] %{if-warning}warning: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the remote service"));
    parser.addHelpOption();
    // Number defaults are given as text because they pass through the same parsing and range check
    // as typed values.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("48620"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Data directory (state, uploaded logs, key)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption reset(QStringLiteral("reset"),
                                   QStringLiteral("Restore the demo data before starting."));
    const QCommandLineOption tokenLifetime(QStringLiteral("token-lifetime"),
                                           QStringLiteral("Access token lifetime in seconds."),
                                           QStringLiteral("S"), QStringLiteral("900"));
    const QCommandLineOption validationDelay(
        QStringLiteral("validation-delay"),
        QStringLiteral("Seconds a validating analysis takes to become finalized."),
        QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption echoMail(
        QStringLiteral("echo-mail"),
        QStringLiteral("Also print the demo e-mails (one-time codes, links) on standard output."));
    const QCommandLineOption hashPassword(
        QStringLiteral("hash-password"),
        QStringLiteral("Read a password on standard input, print its stored form and exit."));
    parser.addOptions(
        {port, host, data, reset, tokenLifetime, validationDelay, echoMail, hashPassword});
    // Ends the process itself for --help and for unknown options, so the code below runs with
    // recognized options.
    parser.process(app);

    QTextStream out(stdout);
    if (parser.isSet(hashPassword)) {
        // Standard input keeps the password out of the argument list. readLine drops the line
        // ending, so the hash covers just the typed characters.
        const QString password = QTextStream(stdin).readLine();
        out << ostrel::standin::hashPassword(password) << Qt::endl;
        return 0;
    }

    Options options;
    bool ok = true;
    // Folds each check into the shared ok flag, so one bad value is remembered even if later ones
    // are fine. "abc" yields 0 with good false; "70000" for the port parses but exceeds 65535;
    // both leave ok false.
    auto number = [&ok](const QString& text, int min, int max) {
        bool good = false;
        const int value = text.toInt(&good);
        ok = ok && good && value >= min && value <= max;
        return value;
    };
    // The cast runs before ok is tested: 70000 would wrap to 4464 here, but the return below stops
    // it from reaching the server.
    options.port = static_cast<quint16>(number(parser.value(port), 0, 65535));
    options.accessTokenLifetimeSec = number(parser.value(tokenLifetime), 0, 30 * 24 * 3600);
    options.validationDelaySec = number(parser.value(validationDelay), 0, 7 * 24 * 3600);
    if (!ok) {
        QTextStream(stderr) << "ostrel_standin: --port, --token-lifetime and --validation-delay "
                               "take whole numbers in range\n";
        return 2;
    }
    options.host = parser.value(host);
    options.dataDir = parser.isSet(data) ? parser.value(data) : ostrel::standin::defaultDataDir();
    options.reset = parser.isSet(reset);
    options.echoMail = parser.isSet(echoMail);

    Server server(options);
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "ostrel_standin: " << error << "\n";
        return 1;
    }
    // Prints the server's own port, since options.port is still 0 when a free one was requested.
    // Qt::endl flushes, so a process reading this through a pipe sees the line at once.
    out << "listening on http://" << options.host << ":" << server.port() << Qt::endl;
    return app.exec();
}
