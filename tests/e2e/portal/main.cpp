// A settings portal for a session on a private bus: it serves the desktop's
// colour scheme ("dark" or "light", the first argument) and, for every line
// "dark" or "light" read on its standard input, changes it and announces
// the change as the portal does. It says "ready" once it holds the name,
// and ends at the end of its input.

#include "lorv_qt/fake_desktop.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

uint scheme_of(const std::string& word) { return word == "dark" ? 1 : 2; }

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string first = argc > 1 ? argv[1] : "light";
    lorv::qt::testing::FakePortal portal({{{"org.freedesktop.appearance", "color-scheme"}, QVariant::fromValue(scheme_of(first))}});
    if (!portal.registered()) {
        std::fprintf(stderr, "portal: could not take org.freedesktop.portal.Desktop on the session bus\n");
        return 1;
    }
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return QCoreApplication::quit();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string word = pending.substr(0, nl);
            if (word != "dark" && word != "light") continue;
            portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(scheme_of(word)));
            std::printf("%s\n", word.c_str());
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
