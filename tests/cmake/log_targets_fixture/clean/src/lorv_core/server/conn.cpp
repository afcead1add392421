void f() { log::info("lorv_core::server", "up"); }  // not "lorv_app"
