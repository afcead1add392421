#pragma once
// A local HTTPS server for the update tests (https_feed.py): a throw-away
// certificate for 127.0.0.1 made at test time and trusted only through
// SSL_CERT_FILE, which the server's users set while it runs.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testing/support.hpp"

namespace lorv_testing {

class HttpsFeed {
public:
    // Serves `root`'s files and the routes written with set_routes.
    explicit HttpsFeed(std::filesystem::path root = {});
    ~HttpsFeed();
    HttpsFeed(const HttpsFeed&) = delete;
    HttpsFeed& operator=(const HttpsFeed&) = delete;

    bool running() const { return port_ != 0; }
    // "https://127.0.0.1:{port}"
    std::string base() const;
    std::string url(const std::string& path) const { return base() + path; }
    // A JSON object of routes (see https_feed.py).
    void set_routes(const std::string& json);
    const std::filesystem::path& ca_file() const { return cert_; }

private:
    TempDir dir_;
    std::filesystem::path cert_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace lorv_testing
