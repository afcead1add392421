#include "testing/https_feed.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lorv_testing {

namespace fs = std::filesystem;

HttpsFeed::HttpsFeed(fs::path root) {
    cert_ = dir_ / "cert.pem";
    fs::path key = dir_ / "key.pem";
    std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                       "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                       key.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    set_routes("{}");
    if (root.empty()) root = dir_.path();
    int out[2];
    if (::pipe(out) != 0) return;
    std::string script = std::string(LORV_TESTING_SOURCE_DIR) + "/https_feed.py";
    std::string routes = (dir_ / "routes.json").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execlp("python3", "python3", script.c_str(), routes.c_str(), cert_.c_str(), key.c_str(), root.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    if (f && std::fscanf(f, "%d", &port_) != 1) port_ = 0;
    if (f) std::fclose(f);
}

HttpsFeed::~HttpsFeed() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string HttpsFeed::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsFeed::set_routes(const std::string& json) {
    write_file(dir_ / "routes.json.tmp", json);
    fs::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

}  // namespace lorv_testing
