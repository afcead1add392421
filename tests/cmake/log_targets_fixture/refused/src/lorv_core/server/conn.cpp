// Logs under "lorv_core::daemon" from a file in the server folder.
void f() { log::info("lorv_core::daemon", "up"); }
