#include "TempTree.h"
#include "core/CodexSessions.h"
#include "core/ImageReference.h"
#include "core/ProjectIndex.h"

#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace ImageReference;

namespace {

QString text(const std::optional<QUrl>& url) {
    return url ? url->toString() : QString();
}

} // namespace

class TestImageResolution : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> tree_;
    QString savedCurrent_;

    // "" is no base; a trailing slash is kept, to try both spellings of a folder URL.
    QUrl base(const QString& relative) const {
        return relative.isEmpty() ? QUrl() : QUrl::fromLocalFile(tree_->path(relative));
    }

  private slots:
    void initTestCase() {
        tree_ = std::make_unique<TempTree>();
        for (const char* file :
             {"work/shots/hero@2x.png", "work/shots/generated.png", "work/x.jpg", "work/notes.txt",
              "work/order.png", "work.png", "clipped-top-level.png", "rootdir/order.png",
              "rootdir/only-root.png", "cwdir/only-in-cwd.png", "cwdir/shots/decoy.png",
              "rootdir/shots/decoy.png", "proj/assets/logo-unique.png",
              "proj/scenes/episode-001/S002/contact-sheet.png", "elsewhere/codex-shown.png",
              "work/icons/app.svg", "work/icons/app.png", "work/icons/only-vector.svgz",
              "proj/icons/vector-unique.svg"})
            tree_->file(QString::fromLatin1(file));
        for (int i = 1; i <= 7; ++i)
            tree_->file(QStringLiteral("proj/s%1/seven-copies.png").arg(i));
        tree_->folder(QStringLiteral("proj/.git"));
        tree_->folder(QStringLiteral("work/sub"));
        tree_->folder(QStringLiteral("work/deep/a/b/c"));
        savedCurrent_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tree_->path(QStringLiteral("cwdir"))));
        CodexSessions::setOverride(QList<QUrl>{tree_->url(QStringLiteral("elsewhere/codex-shown.png"))});
    }
    void cleanupTestCase() {
        QDir::setCurrent(savedCurrent_);
        CodexSessions::setOverride(std::nullopt);
    }
    void init() {
        Memo::clear();
        ProjectIndex::clearCaches();
    }

    void trimming_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("trimmedReference");
        QTest::addColumn<bool>("anchored");
        const auto row = [](const char* reference, const char* trimmedReference, bool anchored) {
            QTest::newRow(reference) << QString(reference) << QString(trimmedReference) << anchored;
        };
        row("(see a.png)", "(see a.png", false);
        row(".,;:)]}/a.png}]):;,.", "/a.png", true);
        row("./a.png", "./a.png", false);
        row(":..../a.png", "../a.png", false);
        row("~bob/a.png", "~bob/a.png", false);
        row("file:L//a.png", "file:L//a.png", true);
    }
    void trimming() {
        QFETCH(QString, reference);
        QFETCH(QString, trimmedReference);
        QFETCH(bool, anchored);
        QCOMPARE(trimmed(reference), trimmedReference);
        QCOMPARE(isAnchored(trimmed(reference)), anchored);
    }

    void syntax_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("baseDirectory"); // "" = none (current directory)
        QTest::addColumn<QString>("expected");      // "" = absent
        const auto row = [](const char* name, const QString& reference, const char* base,
                            const QString& expected) {
            QTest::newRow(name) << reference << QString::fromLatin1(base) << expected;
        };
        row("standardised", "../x/./a.png", "/b/dir", "file:///b/x/a.png");
        row("no base", "a.png", "", "{CWD}/a.png");
        row("absolute kept as written", "/p/../a.png", "/b", "file:///p/../a.png");
        row("double slash is no host", "//server/a.png", "/b", "file:///server/a.png");
        row("tilde", "~/pics/a.png", "/b", QUrl::fromLocalFile(QDir::homePath() + "/pics/a.png").toString());
        row("file:L//", "file:L//Users/a/b.png", "/b", "file:///Users/a/b.png");
        row("file, escaped", "file:///a/my%20pic.png", "/b", "file:///a/my pic.png");
        row("file, unparsable", "file:///a/b%zz.png", "/b", "file:///a/b%25zz.png");
        row("file, relative", "file:b.png", "/b", "");
        row("web, unparsable", "https://x.com/a b.png", "/b", "");
        // User information read off a screen is never passed on.
        row("web, user and password", "http://user:secret@x.com/a.png", "/b", "http://x.com/a.png");
        row("web, user only", "https://user@x.com:8080/a.png", "/b", "https://x.com:8080/a.png");
        row("empty", "", "/b", "");
        row("too long to name a file", QString(4097, QLatin1Char('a')), "/b", "");
    }
    void syntax() {
        QFETCH(QString, reference);
        QFETCH(QString, baseDirectory);
        QFETCH(QString, expected);
        expected.replace(QLatin1String("{CWD}"), QUrl::fromLocalFile(QDir::currentPath()).toString());
        const QUrl directory = baseDirectory.isEmpty() ? QUrl() : QUrl::fromLocalFile(baseDirectory);
        QCOMPARE(text(resolve(reference, directory)), expected);
    }

    void searchRootsOrder_data() {
        QTest::addColumn<QString>("baseDirectory");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("currentDirectoryAsBase");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* name, const char* base, const QStringList& roots, bool current,
                            const QStringList& expected) {
            QTest::newRow(name) << QString(base) << roots << current << expected;
        };
        row("never /", "/a/b/c", {}, true, {"/a/b/c/", "/a/b/", "/a/"});
        row("at most 8", "/1/2/3/4/5/6/7/8/9", {}, true,
            {"/1/2/3/4/5/6/7/8/9/", "/1/2/3/4/5/6/7/8/", "/1/2/3/4/5/6/7/", "/1/2/3/4/5/6/", "/1/2/3/4/5/",
             "/1/2/3/4/", "/1/2/3/", "/1/2/"});
        row("root itself", "/", {}, true, {"/"});
        row("roots after, no repeats", "/a/b", {"/r/", "/a/", "/r", "/s/"}, true,
            {"/a/b/", "/a/", "/r/", "/s/"});
        // The agent's readings: its own current folder says nothing about the hovered window.
        row("no base: the window's roots only", "", {"/r/"}, false, {"/r/"});
        row("a base is searched either way", "/a/b", {"/r/"}, false, {"/a/b/", "/a/", "/r/"});
    }
    void searchRootsOrder() {
        QFETCH(QString, baseDirectory);
        QFETCH(QStringList, roots);
        QFETCH(bool, currentDirectoryAsBase);
        QFETCH(QStringList, expected);
        QList<QUrl> rootUrls;
        for (const QString& r : roots)
            rootUrls.append(QUrl::fromLocalFile(r));
        QStringList paths;
        for (const QUrl& url :
             searchRoots({QUrl::fromLocalFile(baseDirectory), rootUrls, currentDirectoryAsBase}))
            paths.append(url.toLocalFile());
        QCOMPARE(paths, expected);
    }

    // Paths are relative to the fixture folder ({t}: its path without the leading slash).
    void resolution_data() {
        QTest::addColumn<QString>("function"); // exact, compute, disk or existing
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("baseDirectory"); // "" = none
        QTest::addColumn<QString>("expected");      // a fixture path, a web URL, or "" = absent
        QTest::addColumn<QString>("root");          // installed as Roots
        const auto row = [](const char* name, const char* function, const QString& reference,
                            const char* base, const char* expected, const char* root = "") {
            QTest::newRow(name) << QString::fromLatin1(function) << reference << QString::fromLatin1(base)
                                << QString::fromLatin1(expected) << QString::fromLatin1(root);
        };
        const char* hero = "work/shots/hero@2x.png";
        row("against base", "exact", "shots/hero@2x.png", "work/", hero);
        row("current directory", "exact", "only-in-cwd.png", "", "cwdir/only-in-cwd.png");
        row("base, not current", "exact", "only-in-cwd.png", "work/", "");
        row("ancestor", "exact", "shots/hero@2x.png", "work/deep/a/b/c/", hero);
        row("dot dot slash", "exact", "../shots/hero@2x.png", "work/sub", hero);
        row("not an image", "exact", "notes.txt", "work/", "");
        row("no extension, swapped", "compute", "shots/generated", "work/", "work/shots/generated.png");
        row("other extension, as written", "exact", "x.png", "work/", "");
        row("other extension, swapped", "compute", "x.png", "work/", "work/x.jpg");
        row("web", "exact", "https://x.com/a/pic.png?size=2", "work/", "https://x.com/a/pic.png?size=2");
        row("file:L//", "exact", "file:L//{t}/clipped-top-level.png", "work/", "clipped-top-level.png");
        row("empty names no sibling", "compute", ".", "work/", ""); // not work.png
        row("root after ancestors", "exact", "order.png", "work/sub/", "work/order.png", "rootdir");
        row("bare name in project", "existing", "logo-unique.png", "proj/s1/", "proj/assets/logo-unique.png");
        row("two components once", "existing", "nowhere/logo-unique.png", "proj/s1/", "");
        row("seven copies", "existing", "seven-copies.png", "proj/", "");
        row("shortened tail", "existing", "wrong/S002/contact-sheet.png", "proj/",
            "proj/scenes/episode-001/S002/contact-sheet.png");
        row("svg", "exact", "icons/app.svg", "work/", "work/icons/app.svg");
        row("svgz", "exact", "icons/only-vector.svgz", "work/", "work/icons/only-vector.svgz");
        row("the drawn picture before its source", "compute", "icons/app", "work/", "work/icons/app.png");
        row("a vector swapped in when alone", "compute", "icons/only-vector.png", "work/",
            "work/icons/only-vector.svgz");
        row("bare svg name in project", "existing", "vector-unique.svg", "proj/s1/",
            "proj/icons/vector-unique.svg");
        row("web svg", "exact", "https://x.com/logo.svg", "work/", "https://x.com/logo.svg");
        row("session image, on disk", "disk", "codex-shown.png", "work/", "");
        row("session image", "existing", "codex-shown.png", "work/", "elsewhere/codex-shown.png");
        row("vanished base", "existing", "only-root.png", "gone/away/", "rootdir/only-root.png", "rootdir");
        row("holds U+0000", "existing", "shots/hero@2x.png" + QString(QChar(0)), "work/", "");
        row("unpaired surrogate", "existing", "shots/" + QString(QChar(0xDC00)) + ".png", "work/", "");
    }
    void resolution() {
        QFETCH(QString, function);
        QFETCH(QString, reference);
        QFETCH(QString, baseDirectory);
        QFETCH(QString, expected);
        QFETCH(QString, root);
        reference.replace(QLatin1String("{t}"), tree_->path().mid(1));
        // As the command line resolves: the current folder stands in for a missing base.
        const ResolutionContext context{base(baseDirectory),
                                        root.isEmpty() ? QList<QUrl>{} : QList<QUrl>{tree_->url(root)}, true};
        const std::optional<QUrl> found = function == "exact"     ? resolveExact(reference, context)
                                          : function == "compute" ? computeExisting(reference, context)
                                          : function == "disk"    ? resolveOnDisk(reference, context)
                                                                  : resolveExisting(reference, context);
        const bool local = !expected.isEmpty() && !expected.startsWith(QLatin1String("http"));
        QCOMPARE(text(found), local ? tree_->url(expected).toString() : expected);
    }

    // The agent's own current folder (cwdir here, where the decoys lie) says
    // nothing about the hovered window: only the command line searches it.
    void currentFolder_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("currentDirectoryAsBase");
        QTest::addColumn<QString>("expected");
        QTest::newRow("agent: the shell's copy") << "shots/decoy.png" << false << "rootdir/shots/decoy.png";
        QTest::newRow("agent: only the current folder has it") << "only-in-cwd.png" << false << "";
        QTest::newRow("command line: the current folder first")
            << "shots/decoy.png" << true << "cwdir/shots/decoy.png";
        QTest::newRow("command line: only the current folder has it")
            << "only-in-cwd.png" << true << "cwdir/only-in-cwd.png";
    }
    void currentFolder() {
        QFETCH(QString, reference);
        QFETCH(bool, currentDirectoryAsBase);
        QFETCH(QString, expected);
        const ResolutionContext context{
            QUrl(), {tree_->url(QStringLiteral("rootdir"))}, currentDirectoryAsBase};
        QCOMPARE(text(resolveExisting(reference, context)),
                 expected.isEmpty() ? QString() : tree_->url(expected).toString());
    }

    // Readings of two windows interleaved: each is answered from its own
    // window's folders, also when the other's answer is remembered.
    void contextsNeverShareAnswers() {
        TempTree t;
        t.file("a/shots/alpha-frame.png");
        t.file("b/shots/beta-render.png");
        const ResolutionContext a{QUrl(), {t.url("a")}};
        const ResolutionContext b{QUrl(), {t.url("b")}};
        const QString alpha = t.url("a/shots/alpha-frame.png").toString();
        QCOMPARE(text(resolveOnDisk("shots/alpha-frame.png", a)), alpha);
        QCOMPARE(text(resolveOnDisk("shots/alpha-frame.png", b)), QString());
        QCOMPARE(text(resolveOnDisk("shots/alpha-frame.png", a)), alpha);
        QCOMPARE(text(resolveOnDisk("beta-render.png", a)), QString());
        QCOMPARE(text(resolveOnDisk("beta-render.png", b)), t.url("b/shots/beta-render.png").toString());
    }

    // Only regular files (or links to them) exist for resolution: a FIFO named
    // like an image blocks whoever opens it, a device never ends.
    void specialFilesDoNotExist_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected"); // relative to the fixture, "" for nothing
        const auto row = [](const char* name, const char* function, const char* reference,
                            const char* expected) {
            QTest::newRow(name) << QString(function) << QString(reference) << QString(expected);
        };
        row("FIFO, exact", "exact", "x.png", "");
        row("FIFO, by the extension swap", "compute", "x.jpg", "");
        row("FIFO, by repair", "compute", "shots/x.pnq", "");
        row("FIFO, by the project index", "existing", "fifo-only.png", "");
        row("link to /dev/zero, exact", "exact", "z.png", "");
        row("link to /dev/zero, by the project index", "existing", "zero-only.png", "");
        row("folder named like an image", "exact", "d.png", "");
        row("link to a regular file", "exact", "linked.png", "linked.png");
        row("regular file beside a FIFO, by repair", "compute", "shots/y.pnq", "shots/y.png");
    }
    void specialFilesDoNotExist() {
        QFETCH(QString, function);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        TempTree t;
        t.file(".git/HEAD");
        t.file("real.png");
        t.file("shots/y.png");
        t.folder("d.png");
        t.folder("deeper/more");
        for (const char* fifo : {"x.png", "shots/x.png", "deeper/more/fifo-only.png"})
            QVERIFY(::mkfifo(QFile::encodeName(t.path(fifo)).constData(), 0600) == 0);
        QVERIFY(QFile::link("/dev/zero", t.path("z.png")));
        QVERIFY(QFile::link("/dev/zero", t.path("deeper/zero-only.png")));
        QVERIFY(QFile::link(t.path("real.png"), t.path("linked.png")));
        const ResolutionContext context{t.url(), {}};
        const std::optional<QUrl> found = function == "exact"     ? resolveExact(reference, context)
                                          : function == "compute" ? computeExisting(reference, context)
                                                                  : resolveExisting(reference, context);
        QCOMPARE(text(found), expected.isEmpty() ? QString() : t.url(expected).toString());
    }

    void memoHitAndRootsStamp() {
        TempTree t;
        t.file("shots/generated.png");
        const QString png = t.url("shots/generated.png").toString();
        const QString avif = t.url("shots/generated.avif").toString();
        QCOMPARE(text(resolveOnDisk("shots/generated", {t.url()})), png);
        t.file("shots/generated.avif"); // the swap would now take this one first
        QCOMPARE(text(computeExisting("shots/generated", {t.url()})), avif);
        QCOMPARE(text(resolveOnDisk("shots/generated", {t.url()})), png); // remembered
        QCOMPARE(text(resolveOnDisk("shots/generated", {t.url(), {t.url("shots")}})),
                 avif); // new roots, new key
        QVERIFY(QFile::remove(t.path("shots/generated.avif")));
        QCOMPARE(text(resolveOnDisk("shots/generated", {t.url()})), png); // deleted hit dropped
    }

    // Without the length bound the project index would try every tail of "a/a/a/..." (quadratic).
    void hugeReferences_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        const qsizetype mb = 1 << 20;
        QTest::newRow("slashed run") << QStringLiteral("a/").repeated(mb / 2) + "a.png" << QString();
        QTest::newRow("dotted run") << QStringLiteral("a.").repeated(mb / 2) << "";
        QTest::newRow("padded but short")
            << "shots/hero@2x.png" + QString(mb, QLatin1Char(')')) << "work/shots/hero@2x.png";
    }
    void hugeReferences() {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        const QString want = expected.isEmpty() ? QString() : tree_->url(expected).toString();
        QCOMPARE(text(resolveExisting(reference, {base("work/")})), want);
        QCOMPARE(text(resolveExact(reference, {base("work/")})), want);
        QCOMPARE(Memo::size(), qsizetype(0)); // no megabyte keys kept
    }
};

QTEST_GUILESS_MAIN(TestImageResolution)
#include "test_image_resolution.moc"
