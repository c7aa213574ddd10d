// Runs the built VistelPrototype and checks what it prints and how it exits.

#include "LinuxWording.h"
#include "TempTree.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QStringList lines;  // standard output
    QStringList errors; // standard error
};

QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

Run run(const QStringList& arguments, const QString& workingDirectory = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProgram(QStringLiteral(VISTEL_BINARY));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start();
    Run result;
    // A guard against hangs, not a speed check.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = linesOf(process.readAllStandardOutput());
    result.errors = linesOf(process.readAllStandardError());
    return result;
}

// Environment without a display, with HOME in the fixture (settings and sessions stay there).
QProcessEnvironment isolated(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    return env;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    TempTree tree;
    QProcessEnvironment env;

  private slots:
    void initTestCase() {
        env = isolated(tree.path("home"));
        tree.folder("home");
        for (const char* file : {"project/shots/hero-frame@2x.png", "project/shots/generated.png",
                                 "alpha/out/frame.png", "beta/out/frame.png", "lone/shots/a.png"})
            tree.file(file);
    }

    // Help and version: standard output, status 0, and no agent (which, without
    // a display here, would say that it needs one and exit 1).
    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("first");
        QTest::newRow("--help") << QStringList{"--help"}
                                << "Usage: VistelPrototype [--open ITEM] [--ignore APP]... [--debug]";
        QTest::newRow("-h") << QStringList{"-h"}
                            << "Usage: VistelPrototype [--open ITEM] [--ignore APP]... [--debug]";
        QTest::newRow("help wins over a mode")
            << QStringList{"--self-test", "--help"}
            << "Usage: VistelPrototype [--open ITEM] [--ignore APP]... [--debug]";
        QTest::newRow("--version") << QStringList{"--version"}
                                   << "VistelPrototype " + QStringLiteral(VISTEL_VERSION);
    }
    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, first);
        const Run r = run(arguments, {}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.lines.value(0), first);
        if (first.startsWith("VistelPrototype ")) {
            QCOMPARE(r.lines.size(), 1);
            return;
        }
        // Every mode on one line, in the order they are tried, and the settings file.
        const QStringList modes{"--check",   "--codex", "--self-test", "--roots",
                                "--resolve", "--probe", "--quit"};
        qsizetype last = -1;
        for (const QString& mode : modes) {
            const qsizetype at =
                r.lines.indexOf(QRegularExpression("^  " + QRegularExpression::escape(mode) + "\\b.*"));
            QVERIFY2(at > last, qPrintable(mode + " is missing or out of order"));
            last = at;
        }
        QVERIFY(
            r.lines.contains("Settings: " + tree.path("home") + "/.config/vistel/com.vistel.Vistel.conf"));
    }

    // What the program does not understand: one line on standard error naming it,
    // status 2, nothing on standard output and no agent.
    void refusedArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "unknown option \"--frobnicate\"";
        QTest::newRow("unknown option with a mode")
            << QStringList{"--check", "-x"} << "unknown option \"-x\"";
        QTest::newRow("unknown item to open") << QStringList{"--open", "bogus"} << "unknown item \"bogus\"";
        QTest::newRow("malformed process id") << QStringList{"--roots", "12a"} << "not \"12a\"";
        QTest::newRow("overflowing process id")
            << QStringList{"--roots", "99999999999"} << "not \"99999999999\"";
        QTest::newRow("stray argument") << QStringList{"settings"} << "unexpected argument \"settings\"";
    }
    void refusedArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const Run r = run(arguments, {}, env);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.lines, QStringList());
        QCOMPARE(r.errors.size(), 1);
        QVERIFY2(r.errors.at(0).startsWith("VistelPrototype: ") && r.errors.at(0).contains(named) &&
                     r.errors.at(0).endsWith("(see VistelPrototype --help)"),
                 qPrintable(r.errors.at(0)));
    }

    // Without a display there is no agent to ask to quit.
    void quitWithoutDisplay() {
        const Run r = run({"--quit"}, {}, env);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines, QStringList{"Vistel: no agent to ask: DISPLAY is not set"});
    }

    // A usage error: exit status 2 and one line of usage.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("resolve last") << QStringList{"--resolve"};
        QTest::newRow("probe with one number then a word") << QStringList{"--probe", "10", "x"};
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        const Run r = run(arguments, {}, env);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.lines.size(), 1);
        QVERIFY2(r.lines.at(0).startsWith("usage: VistelPrototype " + arguments.at(0) + " "),
                 qPrintable(r.lines.at(0)));
    }

    // The answer --resolve prints last and how it exits.
    void resolve_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("resolved"); // relative to the tree, or a web address; empty: none
        const QString base = tree.path("project"), alpha = tree.path("alpha"), beta = tree.path("beta");
        QTest::newRow("relative to the base")
            << QStringList{"--resolve", "shots/hero-frame@2x.png", "--base", base}
            << "project/shots/hero-frame@2x.png";
        QTest::newRow("misread extension: the loose match is resolved")
            << QStringList{"--resolve", "shots/generated.pnq", "--base", base}
            << "project/shots/generated.png";
        // Near the 128 KiB limit of one argument.
        QTest::newRow("long run of path characters") << QStringList{"--resolve", QString(120000, 'a')} << "";
        QTest::newRow("missing file")
            << QStringList{"--resolve", "nothing-here-at-all.png", "--base", base} << "";
        QTest::newRow("web address, shown whole")
            << QStringList{"--resolve", "see https://example.com/a/pic.png?size=2"}
            << "https://example.com/a/pic.png?size=2";
        QTest::newRow("web address with a password: neither shown nor kept")
            << QStringList{"--resolve", "http://user:secret@example.com/a.png"} << "http://example.com/a.png";
        // A repair changes only what recognition plausibly misread.
        const QString lone = tree.path("lone");
        QTest::newRow("short name, misread extension")
            << QStringList{"--resolve", "shots/a.pnq", "--base", lone} << "lone/shots/a.png";
        QTest::newRow("short name, another letter")
            << QStringList{"--resolve", "shots/b.png", "--base", lone} << "";
        QTest::newRow("short name, other letters")
            << QStringList{"--resolve", "shots/zz.png", "--base", lone} << "";
        QTest::newRow("the title picks a root")
            << QStringList{"--resolve", "frame.png", "--title", "frame.png — beta",
                           "--root",    alpha,       "--root",  beta}
            << "beta/out/frame.png";
    }
    void resolve() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, resolved);
        const Run r = run(arguments, tree.path("home"), env);
        QCOMPARE(r.exitCode, resolved.isEmpty() ? 1 : 0);
        QCOMPARE(r.lines.value(0), "reference: " + QString(arguments.at(1)).replace(":secret@", "@"));
        for (const QString& line : r.lines)
            QVERIFY2(!line.contains("secret"), qPrintable(line));
        if (resolved.isEmpty()) {
            QVERIFY2(r.lines.last().startsWith("not resolved ("), qPrintable(r.lines.last()));
            return;
        }
        const bool web = resolved.startsWith("http");
        const QString answer = r.lines.value(r.lines.size() - 2);
        QVERIFY2(answer.startsWith("RESOLVED in ") &&
                     answer.endsWith(" ms: " + (web ? resolved : tree.path(resolved))),
                 qPrintable(answer));
        QCOMPARE(r.lines.last(), web ? "exists: false" : "exists: true");
    }

    // Bytes that are not UTF-8, through the shell so that they arrive exactly as given.
    void notUtf8() {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start("/bin/sh", {"-c", "exec \"$0\" --resolve \"$(cat)\"", VISTEL_BINARY});
        process.write("\xff\xfe/tmp/\xc3(.png");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains("\nnot resolved ("), qPrintable(out.left(300)));
    }

    // A name that is not UTF-8 is not the one valid short name beside it.
    void notUtf8ShortName() {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tree.path("lone"));
        process.start("/bin/sh", {"-c", "exec \"$0\" --resolve \"$(cat)\"", VISTEL_BINARY});
        process.write("shots/\xff.png");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 1);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains("\nnot resolved ("), qPrintable(out.left(300)));
    }

    // --check comes before --codex; without a display both permissions are
    // missing and no tray can be asked; the session says which kind it is.
    void checkWithoutDisplay_data() {
        QTest::addColumn<QStringList>("variables"); // NAME=value added to the display-less environment
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("advice"); // in the paragraph after the lines
        QTest::newRow("no session") << QStringList{} << "none (no display)"
                                    << "X11 desktop (DISPLAY";
        QTest::newRow("Wayland display") << QStringList{"WAYLAND_DISPLAY=wayland-7"} << "wayland (no X11)"
                                         << "Wayland support is planned.";
        QTest::newRow("Wayland session type") << QStringList{"XDG_SESSION_TYPE=wayland"} << "wayland (no X11)"
                                              << "log in to an X11 (Xorg) session";
    }
    void checkWithoutDisplay() {
        QFETCH(QStringList, variables);
        QFETCH(QString, session);
        QFETCH(QString, advice);
        QProcessEnvironment withSession = env;
        withSession.remove("XDG_SESSION_TYPE");
        for (const QString& variable : variables)
            withSession.insert(variable.section('=', 0, 0), variable.section('=', 1));
        const Run r = run({"--codex", "--check"}, {}, withSession);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.mid(0, 4),
                 (QStringList{"accessibility:    MISSING", "screen reading:   MISSING",
                              "tray:             none (no display)", "session:          " + session}));
        const QString out = r.lines.join('\n');
        QVERIFY2(out.contains(advice), qPrintable(out));
        QVERIFY2(withMacWording(r.lines).isEmpty(), qPrintable(withMacWording(r.lines).join('\n')));
    }

    // The agent without an X11 display: one paragraph saying what it needs and
    // what to do, exit status 1; in a Wayland session it says so.
    void agentWithoutX11_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("Wayland display")
            << QStringList{"WAYLAND_DISPLAY=wayland-7"}
            << QStringList{"this Wayland session offers none (DISPLAY is not set)", "X11 (Xorg) session",
                           "Wayland support is planned."};
        QTest::newRow("Wayland session type, Xwayland gone")
            << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:7391"}
            << QStringList{"that can be opened (DISPLAY=:7391)", "Xwayland", "Wayland support is planned."};
        QTest::newRow("no session at all")
            << QStringList{} << QStringList{"none is set (DISPLAY is empty)", "X11 desktop session"};
    }
    void agentWithoutX11() {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, says);
        QProcessEnvironment withSession = env;
        withSession.remove("XDG_SESSION_TYPE");
        for (const QString& variable : variables)
            withSession.insert(variable.section('=', 0, 0), variable.section('=', 1));
        const Run r = run({}, {}, withSession);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.size(), 1);
        for (const QString& part : says)
            QVERIFY2(r.lines.first().contains(part), qPrintable(r.lines.first()));
        QCOMPARE(r.lines.first().contains("Wayland"), !variables.isEmpty());
        QVERIFY(withMacWording(r.lines).isEmpty());
    }

    // The program runs as this test's child in a folder of the tree: the real /proc
    // must give that folder as one of this process's roots.
    void rootsOfThisProcess() {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString folder = tree.folder("roots-cwd");
        const Run r = run({"--roots", pid}, folder, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.lines.value(0).startsWith("pid " + pid + " -> "), qPrintable(r.lines.value(0)));
        QVERIFY(r.lines.contains("  " + folder));
    }

    // At most twelve of the images a session showed, newest first, each marked ok or gone.
    void codex() {
        const int shown = 30;
        TempTree home;
        QByteArray transcript;
        for (int i = 0; i < shown; ++i) {
            const QUrl image = QUrl::fromLocalFile(home.file(QStringLiteral("shots/shot-%1.png").arg(i)));
            transcript +=
                QStringLiteral("{\"timestamp\":\"t\",\"type\":\"event_msg\",\"payload\":{\"type\":"
                               "\"item_completed\",\"item\":{\"type\":\"ImageView\",\"path\":\"%1\"}}}\n")
                    .arg(image.toString())
                    .toUtf8();
        }
        home.file(".codex/sessions/2026/12/06/rollout-1.jsonl", transcript);
        QFile::remove(home.path("shots/shot-29.png")); // the newest one is gone
        const Run r = run({"--codex"}, {}, isolated(home.path()));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.lines.value(0).startsWith(QString::number(shown) + " image(s) shown recently, in "),
                 qPrintable(r.lines.join('\n')));
        QCOMPARE(r.lines.size(), 13);
        QCOMPARE(r.lines.value(1), "  gone " + home.path("shots/shot-29.png"));
        QCOMPARE(r.lines.value(2), "  ok  " + home.path("shots/shot-28.png"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
