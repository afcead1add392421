constexpr std::string_view kLog = "lorv_app::tree";
constexpr std::string_view kCopyLog = "lorv_app::tree::copy";
// A comment may name "lorv_core::daemon" as it likes.
