// Printed lines never carry the password of a URL read off the screen.
#include "CapturedOutput.h"
#include "core/Diagnostics.h"

#include <QTest>
#include <thread>

class TestDiagnostics : public QObject {
    Q_OBJECT
  private slots:
    void withoutPasswords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char* name, const char* text, const char* shown) {
            QTest::newRow(name) << QString(text) << QString(shown);
        };
        row("user and password", "reference: http://user:secret@host/x.png",
            "reference: http://user@host/x.png");
        row("password with an at sign", "https://u:p@ss@host:8080/x.png", "https://u@host:8080/x.png");
        row("password only", "http://:pw@host/x.png", "http://@host/x.png");
        row("two URLs", "a http://a:1@h/x.png b ftp://b:2@h/y", "a http://a@h/x.png b ftp://b@h/y");
        row("user only is kept", "http://user@host/x.png", "=");
        row("port, no user", "http://host:8080/a@2x.png", "=");
        row("at sign in the path", "http://host/a:b@2x.png", "=");
        row("mail address", "write to me:you@example.com", "=");
        row("no URL", "shots/hero-frame@2x.png", "=");
    }
    void withoutPasswords() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Diagnostics::withoutPasswords(text), shown == "=" ? text : shown);
    }

    // Collected lines are kept, in order, and not written; an inner collection
    // takes its own and hands printing back; other threads still write.
    void collectingKeepsThisThreadsLines() {
        QStringList outer;
        QStringList inner;
        QString other;
        const QString written = stdoutOf([&] {
            {
                const Diagnostics::Collecting said;
                Diagnostics::print("one");
                {
                    const Diagnostics::Collecting nested;
                    Diagnostics::print("two");
                    inner = nested.lines();
                }
                std::thread([&] { other = stdoutOf([] { Diagnostics::print("elsewhere"); }); }).join();
                Diagnostics::print("three http://u:secret@h/");
                outer = said.lines();
            }
            Diagnostics::print("after");
        });
        QCOMPARE(outer, (QStringList{"one", "three http://u:secret@h/"}));
        QCOMPARE(inner, QStringList{"two"});
        QCOMPARE(written, QStringLiteral("after\n"));
        QCOMPARE(other, QStringLiteral("elsewhere\n"));
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
