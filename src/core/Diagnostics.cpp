#include "core/Diagnostics.h"

#include <QRegularExpression>
#include <cstdio>
#include <mutex>

namespace {

// Set once at start-up and read-only afterwards.
struct Arguments {
    std::once_flag once;
    QStringList values;
    bool verbose = false;
};

Arguments& recorded() {
    static Arguments instance;
    return instance;
}

// Where print() keeps its lines on this thread while a Collecting lives.
thread_local QStringList* collected = nullptr;

} // namespace

namespace Diagnostics {

void setArguments(const QStringList& arguments) {
    Arguments& a = recorded();
    std::call_once(a.once, [&] {
        a.values = arguments;
        a.verbose = arguments.contains(QStringLiteral("--debug"));
    });
}

QStringList arguments() {
    Arguments& a = recorded();
    std::call_once(a.once, [] {}); // arguments were never recorded: freeze them empty
    return a.values;
}

bool verbose() {
    Arguments& a = recorded();
    std::call_once(a.once, [] {});
    return a.verbose;
}

QString withoutPasswords(const QString& text) {
    if (!text.contains(QLatin1Char('@'))) return text;
    // scheme://user:password@host: the password runs to the authority's last "@".
    static const QRegularExpression password(
        QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s/?#@:]*):[^\\s/?#]*@"));
    QString out = text;
    return out.replace(password, QStringLiteral("\\1@"));
}

void write(const QString& text) {
    const QByteArray bytes = withoutPasswords(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void print(const QString& line) {
    if (collected) {
        collected->append(line);
        return;
    }
    write(line + QLatin1Char('\n'));
}

Collecting::Collecting() : outer_(collected) {
    collected = &lines_;
}

Collecting::~Collecting() {
    collected = outer_;
}

} // namespace Diagnostics
