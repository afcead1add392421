// A log target ending in "copying" inside a file named copy.
constexpr std::string_view kLog = "lorv_app::tree::copying";
